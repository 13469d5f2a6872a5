/*
 * Walks the arguments once from the left, storing each accepted option in the caller's CommandLine
 * and stopping at the first bad one. Values are read by small parsers that accept the whole text
 * or fail. Rules that join two options are checked after the walk, so --square may come before or
 * after --fit. The options and complaints point into argv, which must outlive the result.
 */
#include "command_line.h"

#include <climits>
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
    // Exactly seven characters, so the loop's indices 1 to 6 stay inside the text.
    if (text[0] != '#' || strlen(text) != 7) return false;
    for (int c = 0; c < 3; ++c) {
        int high = HexDigit(text[1 + 2 * c]), low = HexDigit(text[2 + 2 * c]);
        if (high < 0 || low < 0) return false;
        // In "#FF8000", c = 1 reads '8' and '0': 8 * 16 + 0 = 128.
        colour[c] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

// A whole number of decimal digits, at most INT_MAX, ending at `end`
// (',' or the text's end); advances *text past it and its ending.
bool ParseCount(const char** text, char end, int* value)
{
    const char* digit = *text;
    long long number = 0;
    for (; *digit >= '0' && *digit <= '9'; ++digit) {
        number = number * 10 + (*digit - '0');
        // Checked after each digit, so number never exceeds ten times INT_MAX plus 9 and cannot
        // overflow long long.
        if (number > INT_MAX) return false;
    }
    // Refuses an empty number, and a sign, space or other character where a digit or the ending
    // belongs.
    if (digit == *text || *digit != end) return false;
    *value = static_cast<int>(number);
    *text = end == '\0' ? digit : digit + 1;
    return true;
}

// "LEFT,TOP,SIDE": the square's edges and its side, the side at least 1.
bool ParseSquare(const char* text, PictureSquare* square)
{
    // The order matters: each call leaves text at the next number. "10,20,160" gives left 10, top
    // 20, side 160.
    return ParseCount(&text, ',', &square->left) && ParseCount(&text, ',', &square->top) &&
           ParseCount(&text, '\0', &square->side) && square->side >= 1;
}

bool StartsWith(const char* text, const char* start) { return strncmp(text, start, strlen(start)) == 0; }

CommandLineRequest Complain(CommandLine* line, const char* complaint, const char* argument)
{
    line->complaint = complaint;
    line->complaintArgument = argument;
    return kUsageError;
}

}  // namespace

CommandLineRequest ParseCommandLine(int argc, char** argv, CommandLine* line)
{
    *line = CommandLine{1, false, PictureOptions{kFitNone, {0xFF, 0xFF, 0xFF}, false, false, kCentredSquare},
                        nullptr, ""};
    const char* background = nullptr;
    const char* square = nullptr;
    // A reference, so firstFile is right wherever the loop stops.
    int& i = line->firstFile;
    // A lone "-" counts as a file name.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const char* option = argv[i];
        if (strcmp(option, "--") == 0) {
            // Steps past "--" itself; the break leaves pictureOptions as it was.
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
            background = option;
        } else if (StartsWith(option, "--square=")) {
            if (!ParseSquare(option + strlen("--square="), &line->options.square))
                return Complain(line, "--square takes LEFT,TOP,SIDE, whole numbers, the side at least 1: ", option);
            square = option;
        } else if (strcmp(option, "--dither") == 0) {
            line->options.dither = true;
        } else if (strcmp(option, "--preview") == 0) {
            line->options.preview = true;
        } else {
            return Complain(line, "unknown option: ", option);
        }
        // Reached only by accepted picture options, even one that repeats a default.
        line->pictureOptions = true;
    }
    // A repeated option overrides the earlier one, so this judges the last --fit given.
    if (background && line->options.fit == kFitNone)
        return Complain(line, "--background needs --fit: ", background);
    if (square && line->options.fit != kFitCrop) return Complain(line, "--square needs --fit=crop: ", square);
    // The complaint is still null here, so only the usage is printed.
    if (i == argc) return kUsageError;
    return kConvertFiles;
}
