#include "declared_size.h"

#include <cstring>

#include "format_decoders.h"

// Every reader returns kHeaderBeyond when the header runs past the bytes it
// was given and there are more, and kNoPicture when the file ends there.

namespace {

uint32_t Big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Little16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t Little24(const uint8_t* p) { return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint32_t Little32(const uint8_t* p) { return uint32_t(p[3]) << 24 | Little24(p); }

struct Header {
    const uint8_t* bytes;
    size_t size;
    bool wholeFile;
};

bool StartsWith(const Header& file, size_t offset, const char* text, size_t length)
{
    return file.size >= offset + length && memcmp(file.bytes + offset, text, length) == 0;
}

DeclaredSize CutShort(const Header& file) { return file.wholeFile ? kNoPicture : kHeaderBeyond; }

DeclaredSize OfSize(int64_t width, int64_t height)
{
    switch (DeclaredSizeOutcome(width, height)) {
    case kDecoded: return kSizeAllowed;
    case kPictureTooLarge: return kSizeTooLarge;
    default: return kNoPicture;
    }
}

// The larger verdict of two sizes: too large if either is, else no picture
// if either has none.
DeclaredSize Both(DeclaredSize first, DeclaredSize second)
{
    if (first == kSizeTooLarge || second == kSizeTooLarge) return kSizeTooLarge;
    if (first != kSizeAllowed) return first;
    return second;
}

// The signature, then IHDR, which must come first: its width and height.
DeclaredSize ReadPng(const Header& file)
{
    if (file.size < 24) return CutShort(file);
    if (memcmp(file.bytes + 12, "IHDR", 4) != 0) return kNoPicture;
    return OfSize(Big32(file.bytes + 16), Big32(file.bytes + 20));
}

// The markers up to the first start of frame (SOF0 … SOF15 but DHT, JPG and
// DAC), whose height and width follow its length and precision.
DeclaredSize ReadJpeg(const Header& file)
{
    size_t at = 2;
    for (;;) {
        if (at + 4 > file.size) return CutShort(file);
        if (file.bytes[at] != 0xFF) return kNoPicture;
        uint8_t marker = file.bytes[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA || marker == 0xD8) return kNoPicture;  // no frame before the data
        size_t length = Big16(file.bytes + at + 2);
        if (length < 2) return kNoPicture;
        bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (at + 9 > file.size) return CutShort(file);
            return OfSize(Big16(file.bytes + at + 7), Big16(file.bytes + at + 5));
        }
        at += 2 + length;
    }
}

// The logical screen, then the first image descriptor after the extensions.
DeclaredSize ReadGif(const Header& file)
{
    if (file.size < 13) return CutShort(file);
    DeclaredSize screen = OfSize(Little16(file.bytes + 6), Little16(file.bytes + 8));
    if (screen != kSizeAllowed) return screen;
    size_t at = 13;
    if (file.bytes[10] & 0x80) at += 3u << ((file.bytes[10] & 7) + 1);  // the global colour table
    for (;;) {
        if (at >= file.size) return CutShort(file);
        uint8_t introducer = file.bytes[at];
        if (introducer == 0x2C) {
            if (at + 9 > file.size) return CutShort(file);
            return Both(screen, OfSize(Little16(file.bytes + at + 5), Little16(file.bytes + at + 7)));
        }
        if (introducer != 0x21) return kNoPicture;  // the trailer or no GIF's record before any frame
        at += 2;                                     // the introducer and the label, then sub-blocks
        for (;;) {
            if (at >= file.size) return CutShort(file);
            uint8_t blockSize = file.bytes[at];
            at += 1 + blockSize;
            if (blockSize == 0) break;
        }
    }
}

// The information header: 16-bit sides in the old 12-byte form, 32-bit
// (height negative for rows stored top down) in every later one.
DeclaredSize ReadBmp(const Header& file)
{
    if (file.size < 26) return CutShort(file);
    uint32_t infoSize = Little32(file.bytes + 14);
    if (infoSize == 12) return OfSize(Little16(file.bytes + 18), Little16(file.bytes + 20));
    if (infoSize < 16) return kNoPicture;
    int64_t width = int32_t(Little32(file.bytes + 18)), height = int32_t(Little32(file.bytes + 22));
    return OfSize(width, height < 0 ? -height : height);
}

// The first chunk after "RIFF" size "WEBP": a lossy frame header, a lossless
// one, or the extended format's canvas.
DeclaredSize ReadWebp(const Header& file)
{
    const size_t payloadStart = 20;
    if (file.size < payloadStart) return CutShort(file);
    const uint8_t* chunk = file.bytes + 12;
    const uint8_t* payload = chunk + 8;
    if (memcmp(chunk, "VP8 ", 4) == 0) {
        if (file.size < payloadStart + 10) return CutShort(file);
        if (payload[3] != 0x9D || payload[4] != 0x01 || payload[5] != 0x2A) return kNoPicture;
        return OfSize(Little16(payload + 6) & 0x3FFF, Little16(payload + 8) & 0x3FFF);
    }
    if (memcmp(chunk, "VP8L", 4) == 0) {
        if (file.size < payloadStart + 5) return CutShort(file);
        if (payload[0] != 0x2F) return kNoPicture;
        uint32_t bits = Little32(payload + 1);
        return OfSize((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1);
    }
    if (memcmp(chunk, "VP8X", 4) == 0) {
        if (file.size < payloadStart + 10) return CutShort(file);
        return OfSize(int64_t(Little24(payload + 4)) + 1, int64_t(Little24(payload + 7)) + 1);
    }
    return kNoPicture;
}

// ISO base media boxes: each starts with its 32-bit size (1: a 64-bit size
// follows the type; 0: to the end of its parent) and its type.
struct Box {
    size_t contentStart;
    size_t end;
    char type[4];
};

// The box at `at` inside [at, parentEnd); false when it does not fit.
bool ReadBox(const Header& file, size_t at, size_t parentEnd, Box* box)
{
    if (at + 8 > parentEnd) return false;
    uint64_t size = Big32(file.bytes + at);
    memcpy(box->type, file.bytes + at + 4, 4);
    box->contentStart = at + 8;
    if (size == 1) {
        if (at + 16 > parentEnd) return false;
        size = uint64_t(Big32(file.bytes + at + 8)) << 32 | Big32(file.bytes + at + 12);
        box->contentStart = at + 16;
    } else if (size == 0) {
        size = parentEnd - at;
    }
    if (size < box->contentStart - at || size > parentEnd - at) return false;
    box->end = at + size_t(size);
    return true;
}

bool IsType(const Box& box, const char* type) { return memcmp(box.type, type, 4) == 0; }

// The file type box must name AVIF among its brands.
bool IsAvif(const Header& file, const Box& fileType)
{
    for (size_t at = fileType.contentStart; at + 4 <= fileType.end; at += 4) {
        if (at == fileType.contentStart + 4) continue;  // the minor version
        if (memcmp(file.bytes + at, "avif", 4) == 0 || memcmp(file.bytes + at, "avis", 4) == 0) return true;
    }
    return false;
}

// The largest of the image spatial extents (ispe) in meta / iprp / ipco: the
// primary picture's, or a grid's whole size, is among them, and a thumbnail's
// is smaller.
DeclaredSize ReadAvif(const Header& file)
{
    size_t fileEnd = file.size;
    Box box;
    if (!ReadBox(file, 0, fileEnd, &box) || !IsType(box, "ftyp")) return CutShort(file);
    if (!IsAvif(file, box)) return kNoPicture;
    size_t at = box.end;
    // The top-level boxes up to meta.
    for (;;) {
        if (!ReadBox(file, at, fileEnd, &box)) return CutShort(file);
        if (IsType(box, "meta")) break;
        at = box.end;
    }
    const char* path[] = {"iprp", "ipco"};
    size_t start = box.contentStart + 4, end = box.end;  // meta is a full box: version and flags first
    for (const char* type : path) {
        bool found = false;
        for (at = start; ReadBox(file, at, end, &box); at = box.end)
            if (IsType(box, type)) {
                found = true;
                break;
            }
        if (!found) return CutShort(file);
        start = box.contentStart, end = box.end;
    }
    int64_t width = 0, height = 0;
    for (at = start; ReadBox(file, at, end, &box); at = box.end) {
        if (!IsType(box, "ispe") || box.end - box.contentStart < 12) continue;
        uint32_t boxWidth = Big32(file.bytes + box.contentStart + 4), boxHeight = Big32(file.bytes + box.contentStart + 8);
        if (boxWidth > width) width = boxWidth;
        if (boxHeight > height) height = boxHeight;
    }
    return OfSize(width, height);
}

// IHDR's colour type, then the chunks up to the first IDAT for a tRNS.
DeclaredAlpha PngAlpha(const Header& file)
{
    if (file.size < 26) return kNoAlphaChannel;
    uint8_t colourType = file.bytes[25];
    if (colourType == 4 || colourType == 6) return kAlphaChannel;
    for (size_t at = 8; file.size - at >= 12;) {
        if (memcmp(file.bytes + at + 4, "tRNS", 4) == 0) return kAlphaChannel;
        if (memcmp(file.bytes + at + 4, "IDAT", 4) == 0) break;
        uint64_t next = uint64_t(at) + 12 + Big32(file.bytes + at);
        if (next > file.size) break;
        at = size_t(next);
    }
    return kNoAlphaChannel;
}

// The alpha mask, which only a bit-fields BMP with a V4 or V5 header gives.
DeclaredAlpha BmpAlpha(const Header& file)
{
    if (file.size < 70) return kNoAlphaChannel;
    bool alpha = Little32(file.bytes + 14) >= 108 && Little16(file.bytes + 28) > 8 && Little32(file.bytes + 30) == 3 &&
                 Little32(file.bytes + 66) != 0;
    return alpha ? kAlphaChannel : kNoAlphaChannel;
}

}  // namespace

DeclaredSize ReadDeclaredSize(const uint8_t* bytes, size_t size, bool wholeFile)
{
    Header file = {bytes, size, wholeFile};
    if (StartsWith(file, 0, "\x89PNG\r\n\x1A\n", 8)) return ReadPng(file);
    if (StartsWith(file, 0, "\xFF\xD8\xFF", 3)) return ReadJpeg(file);
    if (StartsWith(file, 0, "GIF87a", 6) || StartsWith(file, 0, "GIF89a", 6)) return ReadGif(file);
    if (StartsWith(file, 0, "BM", 2)) return ReadBmp(file);
    if (StartsWith(file, 0, "RIFF", 4) && StartsWith(file, 8, "WEBP", 4)) return ReadWebp(file);
    if (StartsWith(file, 4, "ftyp", 4)) return ReadAvif(file);
    // Too few bytes to hold any signature: only a file that short ends here.
    return size < 12 && !wholeFile ? kHeaderBeyond : kNoPicture;
}

DeclaredAlpha ReadDeclaredAlpha(const uint8_t* bytes, size_t size)
{
    Header file = {bytes, size, true};
    if (StartsWith(file, 0, "\x89PNG\r\n\x1A\n", 8)) return PngAlpha(file);
    if (StartsWith(file, 0, "\xFF\xD8\xFF", 3)) return kNoAlphaChannel;
    if (StartsWith(file, 0, "GIF87a", 6) || StartsWith(file, 0, "GIF89a", 6)) return kAlphaChannel;
    if (StartsWith(file, 0, "BM", 2)) return BmpAlpha(file);
    return kAlphaUnknown;
}
