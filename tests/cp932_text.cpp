/*
 * Both builds turn UTF-8 into code page 932 bytes, and text with no such form comes back as a
 * fixed English sentence, so a comparison with real output fails visibly.
 */
#include "cp932_text.h"

#ifdef _WIN32
#include <windows.h>

std::string Cp932FromUtf8(const std::string& utf8)
{
    wchar_t wide[4096];
    int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide, 4096);
    char bytes[8192];
    BOOL lossy = FALSE;
    int length = WideCharToMultiByte(932, 0, wide, wideLength, bytes, sizeof bytes, nullptr, &lossy);
    if (lossy) return "(not representable in code page 932)";
    return std::string(bytes, length);
}

#else
#include <iconv.h>

std::string Cp932FromUtf8(const std::string& utf8)
{
    iconv_t converter = iconv_open("CP932", "UTF-8");
    char bytes[8192];
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* out = bytes;
    size_t outLeft = sizeof bytes;
    size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1)) return "(not representable in code page 932)";
    // iconv moves `out` past what it wrote, so the difference is the length: 表 enters as three
    // bytes and gives 2.
    return std::string(bytes, out - bytes);
}
#endif
