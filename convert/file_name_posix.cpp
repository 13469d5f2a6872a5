#include "file_name.h"

#include <cerrno>
#include <iconv.h>

// Paths are UTF-8 with '/' between folders. A Japanese Palm reads the name as
// code page 932, so the stem is converted; a character that code page 932
// cannot hold becomes '?'.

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

static bool IsAscii(const char* text, int length)
{
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// Bytes to skip for the character that iconv stopped at: a whole UTF-8
// sequence that code page 932 cannot hold, or the longest start of a sequence
// that breaks off.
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
    // ASCII is the same in both encodings, and most names are ASCII: they
    // need no converter.
    if (IsAscii(stem, stemLength)) {
        FillDatabaseName(stem, stemLength, name);
        return;
    }

    // Code page 932 never takes more bytes than UTF-8 for a character, and
    // '?' stands for a whole character, so the stem's length is enough room.
    char converted[260];
    size_t room = stemLength < static_cast<int>(sizeof converted) ? stemLength : sizeof converted;
    char* out = converted;
    size_t outLeft = room;

    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        FillDatabaseName(stem, stemLength, name);  // no converter: the bytes as they are
        return;
    }
    char* in = const_cast<char*>(stem);
    size_t inLeft = stemLength;
    while (inLeft > 0 && outLeft > 0) {
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) break;
        // EILSEQ or EINVAL: a character without a code page 932 form, or a
        // broken or cut sequence.
        size_t skip = UndecodableLength(reinterpret_cast<unsigned char*>(in), inLeft);
        in += skip;
        inLeft -= skip;
        *out++ = '?';
        --outLeft;
    }
    iconv_close(converter);
    FillDatabaseName(converted, static_cast<int>(out - converted), name);
}
