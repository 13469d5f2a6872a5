// make_cp932_table OUTPUT: writes the rows of the table from Unicode to code
// page 932 (cp932_from_unicode.cpp), made with glibc's iconv when Quorvel is
// built. The tool and the page in the browser then name databases with the
// same table: the page's C library (emscripten's musl) has no "CP932" and its
// Shift_JIS lacks the Windows and NEC characters (～, －, ∥, ①, 髙, ...) and
// writes '*' for what it cannot hold.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>

namespace {

// The UTF-8 form of a code point that is not a surrogate. Returns its length.
size_t EncodeUtf8(uint32_t codePoint, char utf8[4])
{
    if (codePoint < 0x80) {
        utf8[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | codePoint >> 6);
        utf8[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        utf8[0] = static_cast<char>(0xE0 | codePoint >> 12);
        utf8[1] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    utf8[0] = static_cast<char>(0xF0 | codePoint >> 18);
    utf8[1] = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    utf8[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// The code page 932 bytes iconv makes of one code point: their count (0 for
// a character it drops, such as the language tags U+E0000 … U+E007F), or -1
// when code page 932 has no form for it.
int ConvertOne(iconv_t converter, uint32_t codePoint, unsigned char bytes[8])
{
    char utf8[4];
    char* in = utf8;
    size_t inLeft = EncodeUtf8(codePoint, utf8);
    char* out = reinterpret_cast<char*>(bytes);
    size_t outLeft = 8;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return -1;
    return static_cast<int>(8 - outLeft);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: make_cp932_table OUTPUT\n", stderr);
        return 2;
    }
    const char* outputPath = argv[1];
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        fputs("make_cp932_table: this iconv has no CP932 (glibc's has)\n", stderr);
        return 1;
    }
    FILE* out = fopen(outputPath, "w");
    if (!out) {
        fprintf(stderr, "make_cp932_table: cannot create %s: %s\n", outputPath, strerror(errno));
        return 1;
    }
    fputs("// Made by make_cp932_table with glibc's iconv when Quorvel was built: every\n"
          "// character beyond ASCII that code page 932 holds, by code point, and its\n"
          "// code (one byte when below 0x100, else lead byte * 256 + trail byte; 0 for\n"
          "// none at all: iconv drops the character).\n",
          out);
    bool ok = true;
    int rows = 0;
    for (uint32_t codePoint = 0; codePoint <= 0x10FFFF && ok; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
        unsigned char bytes[8];
        int length = ConvertOne(converter, codePoint, bytes);
        if (codePoint < 0x80) {
            // ASCII is the same in both, which the name rule relies on.
            ok = length == 1 && bytes[0] == codePoint;
            if (!ok) fprintf(stderr, "make_cp932_table: iconv does not keep U+%04X as itself\n", codePoint);
            continue;
        }
        if (length < 0) continue;
        unsigned code = length == 0 ? 0 : length == 1 ? bytes[0] : bytes[0] << 8 | bytes[1];
        // Codes of one byte, and of two with a lead byte, tell themselves apart;
        // one of none is 0, which no character beyond ASCII becomes otherwise.
        ok = (length == 0) || (length == 1 && code != 0) || (length == 2 && code >= 0x100);
        if (!ok) {
            fprintf(stderr, "make_cp932_table: U+%04X becomes %d bytes, which the table cannot hold\n", codePoint, length);
            break;
        }
        fprintf(out, "{0x%04X, 0x%04X},\n", codePoint, code);
        ++rows;
    }
    iconv_close(converter);
    ok = fclose(out) == 0 && ok && rows > 0;
    if (!ok) remove(outputPath);
    return ok ? 0 : 1;
}
