// Windows BMP, decoded here: no well-kept library reads it alone. 1, 4 and 8
// bits per pixel through a palette (uncompressed or run-length), 16, 24 and
// 32 bits directly or through channel masks; 40-, 108- and 124-byte headers,
// and OS/2 1.x's 12-byte one; rows bottom-up or top-down.

#include <cstdlib>
#include <cstring>

#include "bmp_format.h"
#include "byte_order.h"
#include "format_decoders.h"
#include "run_length.h"

namespace {

const int kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3;

struct ChannelMask {
    uint32_t mask;
    int shift;         // of its lowest bit
    uint32_t maximum;  // mask >> shift
};

struct BmpHeader {
    int width;
    int rows;
    bool topDown;
    int bitsPerPixel;
    uint32_t compression;
    size_t pixelOffset;
    ChannelMask masks[4];   // red, green, blue, alpha (16 and 32 bits)
    uint8_t palette[256][3];  // red, green, blue; entries the file does not store are black
};

ChannelMask MakeMask(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask >> shift & 1) == 0) ++shift;
    return ChannelMask{mask, shift, mask >> shift};
}

// A channel of any width scaled to 0 … 255, rounded.
uint8_t ChannelValue(uint32_t pixel, const ChannelMask& channel)
{
    if (channel.mask == 0) return 0;
    uint64_t value = (pixel & channel.mask) >> channel.shift;
    return uint8_t((value * 255 + channel.maximum / 2) / channel.maximum);
}

bool ValidCoding(int bitsPerPixel, uint32_t compression)
{
    switch (compression) {
    case kBiRgb:
        return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 ||
               bitsPerPixel == 24 || bitsPerPixel == 32;
    case kBiRle8: return bitsPerPixel == 8;
    case kBiRle4: return bitsPerPixel == 4;
    case kBiBitfields: return bitsPerPixel == 16 || bitsPerPixel == 32;
    default: return false;
    }
}

void SetMasks(BmpHeader* header, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    header->masks[kRed] = MakeMask(red);
    header->masks[kGreen] = MakeMask(green);
    header->masks[kBlue] = MakeMask(blue);
    header->masks[kAlpha] = MakeMask(alpha);
}

// Uncompressed 16- and 32-bit pixels have fixed channels (5-5-5 and 8-8-8,
// the 32-bit pixel's top byte unused); masks give them for kBiBitfields, an
// alpha mask only in the longer headers.
bool ReadMasks(const uint8_t* bytes, size_t size, uint32_t infoSize, BmpHeader* header)
{
    if (header->compression != kBiBitfields) {
        if (header->bitsPerPixel == 16)
            SetMasks(header, 0x7C00, 0x03E0, 0x001F, 0);
        else
            SetMasks(header, 0xFF0000, 0x00FF00, 0x0000FF, 0);
        return true;
    }
    if (size < size_t(kBiBlueMask + 4)) return false;
    uint32_t alpha = infoSize >= uint32_t(kBmpV4HeaderSize) ? GetLittle32(bytes + kBiAlphaMask) : 0;
    SetMasks(header, GetLittle32(bytes + kBiRedMask), GetLittle32(bytes + kBiGreenMask), GetLittle32(bytes + kBiBlueMask),
             alpha);
    return true;
}

// `entries` palette entries from `start`, each blue, green and red, and a
// reserved byte when `entryBytes` is 4; those the file does not store are black.
bool ReadPalette(const uint8_t* bytes, size_t size, size_t start, uint32_t entries, size_t entryBytes, BmpHeader* header)
{
    if (start + size_t(entries) * entryBytes > size) return false;
    memset(header->palette, 0, sizeof header->palette);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry = bytes + start + entryBytes * i;
        header->palette[i][kRed] = entry[2];
        header->palette[i][kGreen] = entry[1];
        header->palette[i][kBlue] = entry[0];
    }
    return true;
}

DecodeOutcome ReadCoreHeader(const uint8_t* bytes, size_t size, BmpHeader* header)
{
    if (size < size_t(kBmpFileHeaderSize + kBmpCoreHeaderSize)) return kNotAPicture;
    int width = GetLittle16(bytes + kBcWidth), rows = GetLittle16(bytes + kBcHeight);
    DecodeOutcome declared = DeclaredSizeOutcome(width, rows);
    if (declared != kDecoded) return declared;
    header->width = width;
    header->rows = rows;
    header->topDown = false;
    header->bitsPerPixel = GetLittle16(bytes + kBcBitCount);
    header->compression = kBiRgb;
    header->pixelOffset = GetLittle32(bytes + kBfOffBits);
    if (header->pixelOffset > size) return kCutShort;
    SetMasks(header, 0, 0, 0, 0);  // 24 bits are read without them
    if (header->bitsPerPixel == 24) return kDecoded;
    if (header->bitsPerPixel != 1 && header->bitsPerPixel != 4 && header->bitsPerPixel != 8) return kNotAPicture;
    // Every entry the depth can index, or those before the pixels when they
    // start sooner.
    const size_t kEntryBytes = 3;
    size_t start = kBmpFileHeaderSize + kBmpCoreHeaderSize;
    uint32_t entries = 1u << header->bitsPerPixel;
    if (header->pixelOffset >= start && header->pixelOffset < start + entries * kEntryBytes)
        entries = uint32_t((header->pixelOffset - start) / kEntryBytes);
    return ReadPalette(bytes, size, start, entries, kEntryBytes, header) ? kDecoded : kCutShort;
}

DecodeOutcome ReadHeader(const uint8_t* bytes, size_t size, BmpHeader* header)
{
    if (size < size_t(kBiSize + 4)) return kNotAPicture;
    uint32_t infoSize = GetLittle32(bytes + kBiSize);
    if (infoSize == uint32_t(kBmpCoreHeaderSize)) return ReadCoreHeader(bytes, size, header);
    if (size < size_t(kBmpHeadersSize)) return kNotAPicture;
    if (infoSize != uint32_t(kBmpInfoHeaderSize) && infoSize != uint32_t(kBmpV4HeaderSize) &&
        infoSize != uint32_t(kBmpV5HeaderSize))
        return kNotAPicture;
    if (size < kBmpFileHeaderSize + size_t(infoSize)) return kNotAPicture;

    int64_t width = int32_t(GetLittle32(bytes + kBiWidth));
    int64_t height = int32_t(GetLittle32(bytes + kBiHeight));
    int64_t rows = height < 0 ? -height : height;
    DecodeOutcome declared = DeclaredSizeOutcome(width, rows);
    if (declared != kDecoded) return declared;
    header->width = int(width);
    header->rows = int(rows);
    header->topDown = height < 0;

    header->bitsPerPixel = GetLittle16(bytes + kBiBitCount);
    header->compression = GetLittle32(bytes + kBiCompression);
    if (!ValidCoding(header->bitsPerPixel, header->compression)) return kNotAPicture;
    bool read;
    if (header->bitsPerPixel <= 8) {
        // biClrUsed entries, all that the depth can index when 0.
        uint32_t possible = 1u << header->bitsPerPixel;
        uint32_t stored = GetLittle32(bytes + kBiClrUsed);
        uint32_t entries = stored == 0 || stored > possible ? possible : stored;
        read = ReadPalette(bytes, size, kBmpFileHeaderSize + size_t(infoSize), entries, 4, header);
    } else {
        read = ReadMasks(bytes, size, infoSize, header);
    }
    // The palette or the masks, then the pixels, lie beyond the file's end.
    if (!read) return kCutShort;
    header->pixelOffset = GetLittle32(bytes + kBfOffBits);
    return header->pixelOffset <= size ? kDecoded : kCutShort;
}

int IndexAt(const uint8_t* row, int x, int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: return row[x / 8] >> (7 - x % 8) & 0x01;
    case 4: return row[x / 2] >> (x % 2 == 0 ? 4 : 0) & 0x0F;
    default: return row[x];
    }
}

// One row of the file, `bitsPerPixel` a pixel (8 for decoded run-length
// indices), as RGB or RGBA samples.
void ConvertRow(const uint8_t* row, int bitsPerPixel, const BmpHeader& header, int samplesPerPixel, uint8_t* out)
{
    for (int x = 0; x < header.width; ++x, out += samplesPerPixel) {
        if (bitsPerPixel <= 8) {
            const uint8_t* colour = header.palette[IndexAt(row, x, bitsPerPixel)];
            out[0] = colour[kRed];
            out[1] = colour[kGreen];
            out[2] = colour[kBlue];
            continue;
        }
        if (bitsPerPixel == 24) {  // blue, green, red
            out[0] = row[3 * x + 2];
            out[1] = row[3 * x + 1];
            out[2] = row[3 * x];
            continue;
        }
        uint32_t pixel = bitsPerPixel == 16 ? GetLittle16(row + 2 * x) : GetLittle32(row + 4 * x);
        for (int channel = 0; channel < samplesPerPixel; ++channel)
            out[channel] = ChannelValue(pixel, header.masks[channel]);
    }
}

uint8_t* SampleRow(const BmpHeader& header, int fileRow, const DecodedPicture& picture)
{
    int y = header.topDown ? fileRow : header.rows - 1 - fileRow;
    return picture.samples + size_t(y) * picture.rowBytes;
}

// Uncompressed rows are padded to a multiple of four bytes.
size_t FileRowBytes(const BmpHeader& header)
{
    return (size_t(header.width) * size_t(header.bitsPerPixel) + 31) / 32 * 4;
}

bool RunLengths(const BmpHeader& header) { return header.compression == kBiRle8 || header.compression == kBiRle4; }

DecodeOutcome ReadUncompressed(const uint8_t* bytes, const BmpHeader& header, DecodedPicture* picture)
{
    size_t rowBytes = FileRowBytes(header);
    int samplesPerPixel = SamplesPerPixel(picture->layout);
    for (int r = 0; r < header.rows; ++r)
        ConvertRow(bytes + header.pixelOffset + size_t(r) * rowBytes, header.bitsPerPixel, header, samplesPerPixel,
                   SampleRow(header, r, *picture));
    return kDecoded;
}

struct MemoryStream {
    const uint8_t* next;
    const uint8_t* end;
};

int NextByte(void* context)
{
    MemoryStream* stream = static_cast<MemoryStream*>(context);
    return stream->next < stream->end ? *stream->next++ : -1;
}

DecodeOutcome ReadRunLengths(const uint8_t* bytes, size_t size, const BmpHeader& header, DecodedPicture* picture)
{
    // Pixels the stream skips with a delta or an early end of line are index 0.
    uint8_t* indices = static_cast<uint8_t*>(calloc(size_t(header.width) * size_t(header.rows), 1));
    if (!indices) return kDecodeOutOfMemory;
    MemoryStream stream = {bytes + header.pixelOffset, bytes + size};
    int bitsPerIndex = header.compression == kBiRle8 ? 8 : 4;
    RunLengthEnd end = DecodeRunLengths(RunLengthSource{NextByte, &stream}, bitsPerIndex, header.width, header.rows, indices);
    if (end != kRunLengthDataEnded) {
        for (int r = 0; r < header.rows; ++r)
            ConvertRow(indices + size_t(r) * size_t(header.width), 8, header, 3, SampleRow(header, r, *picture));
    }
    free(indices);
    return end == kRunLengthDataEnded ? kCutShort : kDecoded;
}

}  // namespace

DecodeOutcome DecodeBmp(const uint8_t* bytes, size_t size, DecodedPicture* picture)
{
    BmpHeader header;
    DecodeOutcome outcome = ReadHeader(bytes, size, &header);
    if (outcome != kDecoded) return outcome;
    // Uncompressed rows that are not all there are seen before allocating
    // for them; a run-length stream's length shows only as it is decoded.
    if (!RunLengths(header) && FileRowBytes(header) * size_t(header.rows) > size - header.pixelOffset)
        return kCutShort;
    bool alpha = header.bitsPerPixel > 8 && header.masks[kAlpha].mask != 0;
    outcome = AllocateSamples(picture, header.width, header.rows, alpha ? kSamplesRgba : kSamplesRgb, 8);
    if (outcome == kDecoded)
        outcome = RunLengths(header) ? ReadRunLengths(bytes, size, header, picture) : ReadUncompressed(bytes, header, picture);
    if (outcome != kDecoded) FreeDecodedPicture(picture);
    return outcome;
}
