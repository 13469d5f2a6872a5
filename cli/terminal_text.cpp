#include "terminal_text.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "outcome_texts.h"

void WriteCp932AsUtf8(const char* text, size_t length, FILE* out)
{
    // One converter serves the whole run; opening it loads the code page's
    // tables.
    static iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        fwrite(text, 1, length, out);
        return;
    }
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    while (inLeft > 0) {
        char buffer[1024];
        char* converted = buffer;
        size_t room = sizeof buffer;
        size_t result = iconv(converter, &in, &inLeft, &converted, &room);
        fwrite(buffer, 1, converted - buffer, out);
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            // Our own texts are valid code page 932; anything else goes out as it is.
            fwrite(in, 1, inLeft, out);
            break;
        }
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
}

namespace {

struct LineParts {
    size_t prefixLength;  // the text before the path
    size_t pathLength;
    const char* suffix;   // the text after the path, without its CR LF
    size_t suffixLength;
};

// Every line is one of the conversion's formats with its %s filled in by one
// path; finds which and where the path lies.
bool SplitLine(const char* line, size_t lineLength, const char* format, LineParts* parts)
{
    const char* placeholder = strstr(format, "%s");
    size_t prefixLength = placeholder - format;
    const char* suffix = placeholder + 2;
    size_t suffixLength = strlen(suffix);
    if (lineLength < prefixLength + suffixLength) return false;
    if (memcmp(line, format, prefixLength) != 0) return false;
    if (memcmp(line + lineLength - suffixLength, suffix, suffixLength) != 0) return false;
    parts->prefixLength = prefixLength;
    parts->pathLength = lineLength - prefixLength - suffixLength;
    parts->suffix = suffix;
    parts->suffixLength = suffixLength >= 2 ? suffixLength - 2 : 0;  // every format ends in CR LF
    return true;
}

}  // namespace

bool WriteLogLine(const char* line, FILE* out)
{
    size_t lineLength = strlen(line);
    for (const char* format : kOutcomeLines) {
        LineParts parts;
        if (!SplitLine(line, lineLength, format, &parts)) continue;
        WriteCp932AsUtf8(line, parts.prefixLength, out);
        fwrite(line + parts.prefixLength, 1, parts.pathLength, out);
        WriteCp932AsUtf8(parts.suffix, parts.suffixLength, out);
        fputc('\n', out);
        return format == kLineDone;
    }
    WriteCp932AsUtf8(line, lineLength, out);
    return false;
}
