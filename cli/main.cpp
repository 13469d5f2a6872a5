// quorvel: the command-line front end. Without picture options it converts
// each file named on the command line with the Windows program's conversion
// (ConvertBitmapFile: the same checks, database and outcome lines) on POSIX
// paths: '/' separates folders, a name without a folder is in the current
// folder, and the database name is the stem converted from UTF-8 to code page
// 932. With --fit, --background, --dither or --preview it hands each file to
// the picture path, loaded then from its own module. Each line is printed
// in UTF-8.

#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "convert.h"
#include "picture_module_loader.h"
#include "terminal_text.h"

namespace {

bool g_allConverted = true;

const char kUsage[] =
    "Usage: quorvel [--fit[=crop|pad]] [--background=#RRGGBB] [--dither] [--preview] FILE...\n"
    "Converts each 160 x 160 BMP file with 8 bits per pixel into a Palm OS bitmap\n"
    "database (.pdb) beside it, and prints one line per file.\n"
    "\n"
    "  --fit, --fit=crop  take any PNG, JPEG, GIF or BMP picture of any size and\n"
    "                     make it 160 x 160 from its centred square\n"
    "  --fit=pad          the same, keeping the whole picture: its longer side\n"
    "                     becomes 160, centred on the background\n"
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

void ReportPreviewFailure(const char* previewPath)
{
    fflush(stdout);  // after the file's line
    fprintf(stderr, "quorvel: could not write the preview %s\n", previewPath);
    g_allConverted = false;
}

}  // namespace

void AppendLog(const char* text)
{
    if (!WriteLogLine(text, stdout)) g_allConverted = false;
}

void ShowAlert(const char* text, unsigned)
{
    fflush(stdout);  // keep the alert in order with the lines before it
    fputs("quorvel: ", stderr);
    WriteCp932AsUtf8(text, strlen(text), stderr);
    fputc('\n', stderr);
    g_allConverted = false;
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

    if (line.pictureOptions) {
        PictureModuleEntry convertPicture = LoadPictureModule();
        if (!convertPicture) return 1;
        for (int i = line.firstFile; i < argc; ++i) convertPicture(argv[i], &line.options, ReportPreviewFailure);
    } else {
        for (int i = line.firstFile; i < argc; ++i) ConvertBitmapFile(argv[i]);
    }
    if (fflush(stdout) != 0) return 1;
    return g_allConverted ? 0 : 1;
}
