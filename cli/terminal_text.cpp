#include "terminal_text.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <pthread.h>

#include "outcome_texts.h"
#include "outcome_texts_utf8.h"  // made when the tool is built

namespace {

// The log lines have their UTF-8 forms from the build; the converter is for
// the other texts, the memory alert among them. One serves the whole run,
// opened when first needed, because opening it loads the code page's tables.
// It is opened by hand rather than as a function's static: a static with a
// run-time initializer needs the C++ runtime's guard functions, and loading
// and relocating libstdc++ for them costs each run of the tool more than a
// conversion does.
// Files converted on several threads may each report a message: the
// converter keeps a state, so one converts at a time.
iconv_t g_converter;
bool g_converterOpened = false;
pthread_mutex_t g_converterLock = PTHREAD_MUTEX_INITIALIZER;

void ConvertCp932ToUtf8(const char* text, size_t length, FILE* out);

}  // namespace

void WriteCp932AsUtf8(const char* text, size_t length, FILE* out)
{
    pthread_mutex_lock(&g_converterLock);
    ConvertCp932ToUtf8(text, length, out);
    pthread_mutex_unlock(&g_converterLock);
}

namespace {

void ConvertCp932ToUtf8(const char* text, size_t length, FILE* out)
{
    if (!g_converterOpened) {
        g_converter = iconv_open("UTF-8", "CP932");
        g_converterOpened = true;
    }
    iconv_t converter = g_converter;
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

const size_t kOutcomeLineCount = sizeof kOutcomeLines / sizeof kOutcomeLines[0];

struct LineParts {
    size_t prefixLength;  // the text before the path
    size_t pathLength;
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
    return true;
}

// The UTF-8 form of the format around the path, which is UTF-8 already, and
// LF in place of the format's CR LF.
void WriteUtf8Line(const char* utf8Format, const char* path, size_t pathLength, FILE* out)
{
    const char* placeholder = strstr(utf8Format, "%s");
    const char* suffix = placeholder + 2;
    size_t suffixLength = strlen(suffix);
    fwrite(utf8Format, 1, placeholder - utf8Format, out);
    fwrite(path, 1, pathLength, out);
    fwrite(suffix, 1, suffixLength >= 2 ? suffixLength - 2 : 0, out);  // every format ends in CR LF
    fputc('\n', out);
}

}  // namespace

bool WriteLogLine(const char* line, FILE* out)
{
    size_t lineLength = strlen(line);
    for (size_t k = 0; k < kOutcomeLineCount; ++k) {
        LineParts parts;
        if (!SplitLine(line, lineLength, kOutcomeLines[k], &parts)) continue;
        WriteUtf8Line(kOutcomeLinesUtf8[k], line + parts.prefixLength, parts.pathLength, out);
        return kOutcomeLines[k] == kLineDone;
    }
    WriteCp932AsUtf8(line, lineLength, out);
    return false;
}
