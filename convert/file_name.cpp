/*
 * Scans path bytes for the separator before the file name, and fills the fixed-size name field
 * with as many whole characters of the stem as fit.
 */
#include "file_name.h"

#include <cstring>

int FindFileNameAfterBackslash(const char* path, int extensionStart)
{
    int lastSeparator = -1;
    for (int i = 0; i < extensionStart;) {
        unsigned char byte = static_cast<unsigned char>(path[i]);
        if (byte == '\\' && i > 0) lastSeparator = i;
        // Stepping over both bytes keeps a trail byte 0x5C from counting as a separator; the zero
        // test keeps the step from jumping the terminator.
        i += IsCp932LeadByte(byte) && path[i + 1] != '\0' ? 2 : 1;
    }
    return lastSeparator < 0 ? -1 : lastSeparator + 1;
}

int FindFileNameAfterSlash(const char* path, int extensionStart)
{
    for (int i = extensionStart - 1; i >= 0; --i)
        if (path[i] == '/') return i + 1;
    return 0;
}

int WholeCp932Prefix(const char* text, int length, int capacity)
{
    int kept = 0;
    while (kept < length) {
        bool doubleByte = IsCp932LeadByte(static_cast<unsigned char>(text[kept])) && kept + 1 < length;
        int characterLength = doubleByte ? 2 : 1;
        // With 30 bytes kept and a capacity of 31, a two-byte character ends the loop at 30.
        if (kept + characterLength > capacity) break;
        kept += characterLength;
    }
    return kept;
}

void FillDatabaseName(const char* stem, int stemLength, DatabaseName* name)
{
    memset(name->bytes, 0, sizeof name->bytes);
    // At most 31 bytes: the field always ends in a zero byte.
    memcpy(name->bytes, stem, WholeCp932Prefix(stem, stemLength, kDatabaseNameSize - 1));
}
