// quorvel: the command-line front end. Without picture options it converts
// each file named on the command line, in order, with the Windows program's
// conversion (ConvertBitmapFile: the same checks, database and lines) where
// POSIX paths allow: folders are separated by '/', a name without a folder is
// in the current folder, and the database name is the stem converted from
// UTF-8 to code page 932, '?' for a character it cannot hold. With --fit,
// --square, --background, --dither or --preview it hands the files to the picture
// path, loaded then from its own module, which converts them on all cores and
// prints their lines in the order given (picture_batch.h). Each line is
// printed in UTF-8 with the path as it was given, ending in LF. A signal or a
// closed standard output stops either at once (stopping.h).

#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "convert.h"
#include "picture_batch.h"
#include "picture_module_loader.h"
#include "stopping.h"
#include "terminal_text.h"

namespace {

const char kUsage[] =
    "Usage: quorvel [--fit[=crop|pad]] [--square=LEFT,TOP,SIDE] [--background=#RRGGBB] [--dither] [--preview] FILE...\n"
    "Converts each 160 x 160 BMP file with 8 bits per pixel into a Palm OS bitmap\n"
    "database (.pdb) beside it, and prints one line per file.\n"
    "\n"
    "  --fit, --fit=crop  take any PNG, JPEG, GIF or BMP picture of any size and\n"
    "                     make it 160 x 160 from its centred square\n"
    "  --fit=pad          the same, keeping the whole picture: its longer side\n"
    "                     becomes 160, centred on the background\n"
    "  --square=LEFT,TOP,SIDE\n"
    "                     with --fit=crop, take this square instead of the centred\n"
    "                     one: its left and top edges and its side, in pixels of\n"
    "                     the picture shown upright; a picture it does not lie\n"
    "                     inside is not converted\n"
    "  --background=#RRGGBB\n"
    "                     the colour behind transparent parts and around a padded\n"
    "                     picture (default #FFFFFF, white)\n"
    "  --dither           mix the palette's colours so that shading survives,\n"
    "                     rather than taking each pixel's nearest colour\n"
    "  --preview          also write <stem>.palm.png beside the database: the\n"
    "                     picture as the handheld shows it\n"
    "  -h, --help         print this text and exit\n"
    "  --version          print the version and exit\n"
    "  --                 every argument after it is a file name\n"
    "\n"
    "Exit status: 0 if every file converted, 1 if any did not, 2 for a usage error.\n";

int UsageError(const CommandLine& line)
{
    if (line.complaint) fprintf(stderr, "quorvel: %s%s\n", line.complaint, line.complaintArgument);
    fputs(kUsage, stderr);
    return 2;
}

}  // namespace

// The conversion's ways out: to the tool's streams, or on a thread of the
// picture batch to the streams of the file it converts (picture_batch.h).
void AppendLog(const char* text)
{
    FILE* lines = LineStream();
    if (!WriteLogLine(text, lines)) NoteNotConverted();
    if (lines == stdout) StopIfOutputClosed();
}

// The only alert is the memory alert; the picture batch gives it too, for
// memory of its own that it lacked.
void ShowAlert(const char* text, unsigned)
{
    fflush(LineStream());  // keep the alert in order with the lines before it
    FILE* messages = MessageStream();
    fputs("quorvel: ", messages);
    WriteCp932AsUtf8(text, strlen(text), messages);
    fputc('\n', messages);
    NoteOutOfMemory();
}

int main(int argc, char** argv)
{
    CommandLine line;
    switch (ParseCommandLine(argc, argv, &line)) {
    case kPrintHelp: fputs(kUsage, stdout); return 0;
    case kPrintVersion: puts("quorvel " QUORVEL_VERSION); return 0;
    case kUsageError: return UsageError(line);
    case kConvertFiles: break;
    }

    StopOnSignals();
    if (line.pictureOptions) {
        PictureModule module;
        if (!LoadPictureModule(&module)) return 1;
        StopAlsoRemoving(module.removeTemporaryFiles);
        return ConvertPictureBatch(module.convert, argv + line.firstFile, argc - line.firstFile, line.options) ? 0 : 1;
    }
    for (int i = line.firstFile; i < argc; ++i) ConvertBitmapFile(argv[i]);
    if (fflush(stdout) != 0) return 1;
    return RunNotConverted() ? 1 : 0;
}
