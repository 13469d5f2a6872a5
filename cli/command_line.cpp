/*
 * Turns the leading options of argv into a CommandLine and tells the caller what to do next. The
 * loop stops at the first file name or just after "--"; checks that span several options come
 * after it. Errors go back through Complain, while a usage error with a null complaint means that
 * no file was named.
 */
#include "command_line.h"

#include <cstring>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" into red, green and blue.
bool ParseColour(const char* text, uint8_t colour[3])
{
    // The length check keeps the digit indexes below within the text. For "#FF8000", c = 1 reads
    // '8' and '0': 8 * 16 + 0 = 128.
    if (text[0] != '#' || strlen(text) != 7) return false;
    for (int c = 0; c < 3; ++c) {
        int high = HexDigit(text[1 + 2 * c]), low = HexDigit(text[2 + 2 * c]);
        if (high < 0 || low < 0) return false;
        colour[c] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

bool StartsWith(const char* text, const char* start) { return strncmp(text, start, strlen(start)) == 0; }

CommandLineRequest Complain(CommandLine* line, const char* complaint, const char* argument)
{
    // Only the pointers are kept, so both texts must outlive line; literals and argv do.
    line->complaint = complaint;
    line->complaintArgument = argument;
    return kUsageError;
}

}  // namespace

CommandLineRequest ParseCommandLine(int argc, char** argv, CommandLine* line)
{
    *line = CommandLine{1, false, PictureOptions{kFitNone, {0xFF, 0xFF, 0xFF}, false, false}, nullptr, ""};
    const char* background = nullptr;
    // A reference, so firstFile is already right wherever the loop ends.
    int& i = line->firstFile;
    // A lone "-" counts as a file name, not an option.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const char* option = argv[i];
        if (strcmp(option, "--") == 0) {
            ++i;
            break;
        }
        if (strcmp(option, "--help") == 0 || strcmp(option, "-h") == 0) return kPrintHelp;
        if (strcmp(option, "--version") == 0) return kPrintVersion;
        if (strcmp(option, "--fit") == 0 || strcmp(option, "--fit=crop") == 0) {
            line->options.fit = kFitCrop;
        } else if (strcmp(option, "--fit=pad") == 0) {
            line->options.fit = kFitPad;
        } else if (StartsWith(option, "--fit=")) {
            return Complain(line, "--fit takes crop or pad: ", option);
        } else if (StartsWith(option, "--background=")) {
            if (!ParseColour(option + strlen("--background="), line->options.background))
                return Complain(line, "--background takes a colour as #RRGGBB, six hexadecimal digits: ", option);
            // Checked after the loop, since --fit may follow --background.
            background = option;
        } else if (strcmp(option, "--dither") == 0) {
            line->options.dither = true;
        } else if (strcmp(option, "--preview") == 0) {
            line->options.preview = true;
        } else {
            return Complain(line, "unknown option: ", option);
        }
        // "--" breaks out before this, so "-- a.bmp" leaves it false.
        line->pictureOptions = true;
    }
    if (background && line->options.fit == kFitNone)
        return Complain(line, "--background needs --fit: ", background);
    if (i == argc) return kUsageError;
    return kConvertFiles;
}
