#include "cut_short.h"

#include <cstdlib>
#include <cstring>

#include "bmp_format.h"
#include "byte_order.h"
#include "run_length.h"

namespace {

uint32_t Big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool StartsWith(const uint8_t* bytes, size_t size, size_t offset, const char* text, size_t length)
{
    return size >= offset + length && memcmp(bytes + offset, text, length) == 0;
}

// Every chunk whole, up to and with IEND.
bool PngIsCutShort(const uint8_t* bytes, size_t size)
{
    size_t at = 8;
    while (size - at >= 12) {
        uint64_t end = uint64_t(at) + 12 + Big32(bytes + at);
        if (end > size) return true;
        if (memcmp(bytes + at + 4, "IEND", 4) == 0) return false;
        at = size_t(end);
    }
    return true;
}

// The marker segments, and after each start of scan its entropy-coded data
// (where 0xFF is followed by 0x00 for a data byte or by a restart marker), up
// to the end-of-image marker.
bool JpegIsCutShort(const uint8_t* bytes, size_t size)
{
    size_t at = 2;
    while (at + 2 <= size) {
        if (bytes[at] != 0xFF) {  // entropy-coded data
            ++at;
            continue;
        }
        uint8_t marker = bytes[at + 1];
        if (marker == 0xD9) return false;
        if (marker == 0x00 || marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += marker == 0xFF ? 1 : 2;  // a data byte, fill, or a marker without a length
            continue;
        }
        if (at + 4 > size) return true;
        at += 2 + Big16(bytes + at + 2);
    }
    return true;
}

// Sub-blocks from `at` to their terminator; the offset after it, or 0 when
// the file ends first.
size_t AfterSubBlocks(const uint8_t* bytes, size_t size, size_t at)
{
    while (at < size) {
        uint8_t length = bytes[at];
        at += 1 + size_t(length);
        if (length == 0) return at <= size ? at : 0;
    }
    return 0;
}

// The records up to the end of the first frame, which is all the tool reads.
bool GifIsCutShort(const uint8_t* bytes, size_t size)
{
    if (size < 13) return true;
    size_t at = 13;
    if (bytes[10] & 0x80) at += 3u << ((bytes[10] & 7) + 1);
    while (at < size) {
        if (bytes[at] == 0x21) {
            at = at + 2 <= size ? AfterSubBlocks(bytes, size, at + 2) : 0;
        } else if (bytes[at] == 0x2C) {
            if (at + 10 > size) return true;
            uint8_t flags = bytes[at + 9];
            at += 10;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            at += 1;  // the LZW code size
            return at > size || AfterSubBlocks(bytes, size, at) == 0;
        } else {
            return true;  // no frame before the trailer
        }
        if (at == 0) return true;
    }
    return true;
}

int NextByte(void* context)
{
    const uint8_t** cursor = static_cast<const uint8_t**>(context);
    return cursor[0] < cursor[1] ? *cursor[0]++ : -1;
}

// Uncompressed rows all there, as the tool's BMP decoder asks; a run-length
// stream up to its end (decoded by the conversion's own decoder, for this
// much alone).
bool BmpIsCutShort(const uint8_t* bytes, size_t size)
{
    if (size < size_t(kBmpFileHeaderSize) + 12) return true;
    uint32_t pixelOffset = GetLittle32(bytes + 10);
    int64_t width, height;
    int bitsPerPixel;
    uint32_t compression = kBiRgb;
    if (GetLittle32(bytes + kBiSize) == 12) {  // the old core header: 16-bit fields
        width = GetLittle16(bytes + 18), height = GetLittle16(bytes + 20), bitsPerPixel = GetLittle16(bytes + 24);
    } else {
        if (size < size_t(kBmpHeadersSize)) return true;
        width = int32_t(GetLittle32(bytes + kBiWidth)), height = int32_t(GetLittle32(bytes + kBiHeight));
        bitsPerPixel = GetLittle16(bytes + kBiBitCount);
        compression = GetLittle32(bytes + kBiCompression);
    }
    int64_t rows = height < 0 ? -height : height;
    if (pixelOffset > size || width < 1 || rows < 1) return true;
    if (compression != kBiRle8 && compression != kBiRle4) {
        uint64_t rowBytes = (uint64_t(width) * uint64_t(bitsPerPixel) + 31) / 32 * 4;
        return rowBytes * uint64_t(rows) > size - pixelOffset;
    }
    uint8_t* indices = static_cast<uint8_t*>(malloc(size_t(width) * size_t(rows)));
    if (!indices) return false;  // the browser is left to decide
    const uint8_t* cursor[2] = {bytes + pixelOffset, bytes + size};
    RunLengthEnd end = DecodeRunLengths(RunLengthSource{NextByte, cursor}, compression == kBiRle8 ? 8 : 4, int(width),
                                        int(rows), indices);
    free(indices);
    return end == kRunLengthDataEnded;
}

// RIFF's length counts what follows its first eight bytes.
bool WebpIsCutShort(const uint8_t* bytes, size_t size)
{
    return size < 8 || uint64_t(GetLittle32(bytes + 4)) + 8 > size;
}

// Each top-level box ends within the file (size 0: it runs to the end).
bool AvifIsCutShort(const uint8_t* bytes, size_t size)
{
    size_t at = 0;
    while (at < size) {
        if (size - at < 8) return true;
        uint64_t boxSize = Big32(bytes + at);
        if (boxSize == 0) return false;
        if (boxSize == 1) {
            if (size - at < 16) return true;
            boxSize = uint64_t(Big32(bytes + at + 8)) << 32 | Big32(bytes + at + 12);
        }
        if (boxSize < 8 || boxSize > size - at) return true;
        at += size_t(boxSize);
    }
    return false;
}

}  // namespace

bool IsCutShort(const uint8_t* bytes, size_t size)
{
    if (StartsWith(bytes, size, 0, "\x89PNG\r\n\x1A\n", 8)) return PngIsCutShort(bytes, size);
    if (StartsWith(bytes, size, 0, "\xFF\xD8\xFF", 3)) return JpegIsCutShort(bytes, size);
    if (StartsWith(bytes, size, 0, "GIF8", 4)) return GifIsCutShort(bytes, size);
    if (StartsWith(bytes, size, 0, "BM", 2)) return BmpIsCutShort(bytes, size);
    if (StartsWith(bytes, size, 0, "RIFF", 4)) return WebpIsCutShort(bytes, size);
    if (StartsWith(bytes, size, 4, "ftyp", 4)) return AvifIsCutShort(bytes, size);
    return false;
}
