// make_utf8_texts OUTPUT: writes a header with the conversion's outcome line
// formats (convert/outcome_texts.h) converted from code page 932 to UTF-8, in
// the order of kOutcomeLines. It runs when the tool is built, so that the
// tool has its lines ready in the terminal's encoding and a run never loads
// the code page's converter, which costs a one-file run more than the
// conversion itself. The texts still exist once, in the conversion.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>

#include "outcome_texts.h"

namespace {

const size_t kTextCapacity = 1024;

bool ConvertToUtf8(const char* text, char utf8[kTextCapacity])
{
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    char* in = const_cast<char*>(text);
    size_t inLeft = strlen(text);
    char* out = utf8;
    size_t outLeft = kTextCapacity - 1;
    bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(converter);
    *out = '\0';
    return converted;
}

// Every byte as an octal escape: no character of the text can run into the
// next one, whatever it is.
void WriteLiteral(FILE* out, const char* text)
{
    fputc('"', out);
    for (const char* c = text; *c; ++c) fprintf(out, "\\%03o", static_cast<unsigned char>(*c));
    fputc('"', out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: make_utf8_texts OUTPUT\n", stderr);
        return 2;
    }
    const char* outputPath = argv[1];
    FILE* out = fopen(outputPath, "w");
    if (!out) {
        fprintf(stderr, "make_utf8_texts: cannot create %s: %s\n", outputPath, strerror(errno));
        return 1;
    }
    fputs("// Made by make_utf8_texts from convert/outcome_texts.h when the tool was\n"
          "// built: kOutcomeLines in UTF-8, in the same order.\n"
          "#pragma once\n\n"
          "const char* const kOutcomeLinesUtf8[] = {\n",
          out);
    bool ok = true;
    for (const char* format : kOutcomeLines) {
        char utf8[kTextCapacity];
        if (!ConvertToUtf8(format, utf8)) {
            fprintf(stderr, "make_utf8_texts: an outcome line is not valid code page 932, or iconv lacks CP932\n");
            ok = false;
            break;
        }
        char shown[kTextCapacity];
        snprintf(shown, sizeof shown, "%.*s", static_cast<int>(strcspn(utf8, "\r\n")), utf8);
        fprintf(out, "    // %s\n    ", shown);
        WriteLiteral(out, utf8);
        fputs(",\n", out);
    }
    fputs("};\n\nstatic_assert(sizeof kOutcomeLinesUtf8 == sizeof kOutcomeLines, \"one UTF-8 form per line\");\n", out);
    ok = fclose(out) == 0 && ok;
    if (!ok) remove(outputPath);
    return ok ? 0 : 1;
}
