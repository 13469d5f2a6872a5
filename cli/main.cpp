// quorvel: the command-line front end. Converts each file named on the command
// line, in order, with the Windows program's checks, database and lines, where
// POSIX paths allow: folders are separated by '/', a name without a folder is
// in the current folder, and the database name is the stem converted from
// UTF-8 to code page 932, '?' for a character it cannot hold. Each line is
// printed in UTF-8 with the path as it was given, ending in LF.

#include <cstdio>
#include <cstring>

#include "convert.h"
#include "terminal_text.h"

namespace {

bool g_allConverted = true;

const char kUsage[] =
    "Usage: quorvel FILE...\n"
    "Converts each 160 x 160 BMP file with 8 bits per pixel into a Palm OS bitmap\n"
    "database (.pdb) beside it, and prints one line per file.\n"
    "Exit status: 0 if every file converted, 1 if any did not, 2 for a usage error.\n";

int UsageError(const char* complaint, const char* argument)
{
    if (complaint) fprintf(stderr, "quorvel: %s%s\n", complaint, argument);
    fputs(kUsage, stderr);
    return 2;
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
    int firstFile = 1;
    for (; firstFile < argc && argv[firstFile][0] == '-' && argv[firstFile][1] != '\0'; ++firstFile) {
        const char* option = argv[firstFile];
        if (strcmp(option, "--") == 0) {
            ++firstFile;
            break;
        }
        if (strcmp(option, "--help") == 0 || strcmp(option, "-h") == 0) {
            fputs(kUsage, stdout);
            return 0;
        }
        if (strcmp(option, "--version") == 0) {
            puts("quorvel " QUORVEL_VERSION);
            return 0;
        }
        return UsageError("unknown option: ", option);
    }
    if (firstFile == argc) return UsageError(nullptr, nullptr);

    for (int i = firstFile; i < argc; ++i) ConvertBitmapFile(argv[i]);
    if (fflush(stdout) != 0) return 1;
    return g_allConverted ? 0 : 1;
}
