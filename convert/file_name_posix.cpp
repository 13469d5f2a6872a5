#include "file_name.h"

#include <cstddef>
#include <cstdint>

#include "cp932_from_unicode.h"

// Paths are UTF-8 with '/' between folders. A Japanese Palm reads the name as
// code page 932, so the stem is converted, by the table glibc's iconv made
// (cp932_from_unicode.h); a character that code page 932 cannot hold, and a
// sequence that is not UTF-8, becomes '?'.

int LocateFileName(const char* path, int extensionStart) { return FindFileNameAfterSlash(path, extensionStart); }

// A cut before a continuation byte (10xxxxxx) would split a character, so
// the cut moves back to the character's first byte: at most three bytes for
// a whole sequence, so that stray continuation bytes do not take the whole
// path with them.
int WholePathPrefix(const char* path, int length, int room)
{
    if (length <= room) return length;
    int end = room;
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80; ++back) --end;
    return end;
}

// The code point of the well-formed UTF-8 sequence at `text` (RFC 3629: no
// overlong forms, no surrogates, nothing beyond U+10FFFF) and its length; 0
// when the sequence there is broken, cut short or not UTF-8 at all.
static size_t DecodeUtf8(const unsigned char* text, size_t left, uint32_t* codePoint)
{
    unsigned char lead = text[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    size_t length;
    uint32_t value;
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
        if (lead == 0xE0) secondLow = 0xA0;   // shorter forms are overlong
        if (lead == 0xED) secondHigh = 0x9F;  // beyond are the surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;  // beyond is past U+10FFFF
    } else {
        return 0;
    }
    if (left < length || text[1] < secondLow || text[1] > secondHigh) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (text[i] & 0x3F);
    }
    *codePoint = value;
    return length;
}

// Bytes to skip for a character that code page 932 cannot hold or a sequence
// that is not UTF-8: a whole sequence, or the longest start of one that breaks
// off, so that one '?' stands for it.
static size_t UndecodableLength(const unsigned char* text, size_t left)
{
    unsigned char lead = text[0];
    size_t expected = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
    size_t length = 1;
    while (length < expected && length < left && (text[length] & 0xC0) == 0x80) ++length;
    return length;
}

void DatabaseNameFromStem(const char* stem, int stemLength, DatabaseName* name)
{
    // Converted only as far as the name field can take: a character is
    // added while it fits whole in one byte more than the field, so that
    // FillDatabaseName sees where the 31st byte falls.
    char converted[kDatabaseNameSize + 1];
    int convertedLength = 0;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(stem);
    size_t left = static_cast<size_t>(stemLength);
    while (left > 0) {
        uint32_t codePoint;
        unsigned char bytes[2] = {'?', 0};
        size_t used = DecodeUtf8(in, left, &codePoint);
        int length = used > 0 ? Cp932FromUnicode(codePoint, bytes) : -1;
        if (length < 0) {
            used = UndecodableLength(in, left);
            bytes[0] = '?';
            length = 1;
        }
        if (convertedLength + length > static_cast<int>(sizeof converted)) break;
        for (int i = 0; i < length; ++i) converted[convertedLength++] = static_cast<char>(bytes[i]);
        in += used;
        left -= used;
    }
    FillDatabaseName(converted, convertedLength, name);
}
