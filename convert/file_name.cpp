#include "file_name.h"

#include <cstring>

int FindFileNameAfterBackslash(const char* path, int extensionStart)
{
    int lastSeparator = -1;
    for (int i = 0; i < extensionStart;) {
        unsigned char byte = static_cast<unsigned char>(path[i]);
        if (byte == '\\' && i > 0) lastSeparator = i;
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

void FillDatabaseName(const char* stem, int stemLength, DatabaseName* name)
{
    memset(name->bytes, 0, sizeof name->bytes);
    const int capacity = kDatabaseNameSize - 1;  // the field always ends in a zero byte
    int kept = 0;
    while (kept < stemLength) {
        bool doubleByte = IsCp932LeadByte(static_cast<unsigned char>(stem[kept])) && kept + 1 < stemLength;
        int characterLength = doubleByte ? 2 : 1;
        if (kept + characterLength > capacity) break;
        kept += characterLength;
    }
    memcpy(name->bytes, stem, kept);
}
