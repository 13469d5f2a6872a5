// Code page 932 for one Unicode character, as glibc's iconv converts it; one
// table, made from glibc's converter when Quorvel is built, for every build
// (the command-line tool and the page in the browser alike).
#pragma once

#include <cstdint>

// Writes the character's code page 932 form to `bytes` and returns its length:
// 1 or 2, or 0 for a character that iconv drops (the language tags U+E0000 …
// U+E007F); -1 when code page 932 cannot hold it.
int Cp932FromUnicode(uint32_t codePoint, unsigned char bytes[2]);
