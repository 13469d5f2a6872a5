/*
 * Builds each benchmark bitmap in memory from a caller's random state. The palette is drawn first
 * and then the pixels, raw or as run-length codes, and the headers are written last because they
 * hold the length the pixels came to. The state carries on from one file to the next, so a change
 * in the number or order of draws alters every later file of a set.
 */
#include "bench_bitmaps.h"

#include <cstring>

namespace {

const int kSide = 160;
const int kPixelCount = kSide * kSide;

// Least significant byte first: 2835 (0x0B13) in 4 bytes becomes 13 0B 00 00. `size` is at most 4,
// as a shift by 32 would be undefined.
void PutLittle(uint8_t* at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// One draw gives eight bytes; what is left of the last draw is dropped.
void FillRandom(uint64_t* random, uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; i += 8) {
        uint64_t r = NextRandom(random);
        for (size_t k = 0; k < 8 && i + k < count; ++k) bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
}

// Runs of 8 to 39 pixels of one random index, so that the stream is made of
// encoded runs, each row closed by an end of line, the whole by an end of
// bitmap.
size_t EncodeRunLengthImage(uint64_t* random, uint8_t* out)
{
    size_t length = 0;
    for (int row = 0; row < kSide; ++row) {
        for (int x = 0; x < kSide;) {
            uint64_t r = NextRandom(random);
            int run = 8 + static_cast<int>(r % 32);
            // Cut at the row's end, so the last run may be shorter than 8 but never 0, which would
            // read as an escape.
            if (run > kSide - x) run = kSide - x;
            out[length++] = static_cast<uint8_t>(run);
            out[length++] = static_cast<uint8_t>(r >> 32);
            x += run;
        }
        out[length++] = 0;
        out[length++] = 0;  // end of line
    }
    out[length - 1] = 1;    // the last end of line becomes the end of the bitmap
    return length;
}

}  // namespace

uint64_t NextRandom(uint64_t* state)
{
    // The step is odd, so the state passes through all 2^64 values before it repeats.
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

size_t BuildBenchBitmap(BenchBitmapKind kind, uint64_t* random, uint8_t file[kBenchBitmapCapacity])
{
    uint32_t infoHeaderSize = kind == kBenchLongHeader ? 124 : 40;
    uint32_t coloursUsed = kind == kBenchSixteenColours ? 16 : 0;
    uint32_t paletteEntries = coloursUsed == 0 ? 256 : coloursUsed;
    uint32_t paletteOffset = 14 + infoHeaderSize;
    // 14 + 40 + 4 * 256 = 1078 with a full palette, 118 with 16 colours.
    uint32_t pixelOffset = paletteOffset + 4 * paletteEntries;

    // Header fields not set below, among them the tail of the 124-byte header, rely on these
    // zeros.
    memset(file, 0, kBenchBitmapCapacity);
    FillRandom(random, file + paletteOffset, 4 * paletteEntries);
    for (uint32_t i = 0; i < paletteEntries; ++i) file[paletteOffset + 4 * i + 3] = 0;  // reserved

    uint32_t pixelLength = kPixelCount;
    if (kind == kBenchRunLength)
        pixelLength = static_cast<uint32_t>(EncodeRunLengthImage(random, file + pixelOffset));
    else
        FillRandom(random, file + pixelOffset, kPixelCount);
    uint32_t fileLength = pixelOffset + pixelLength;

    file[0] = kind == kBenchNotBm ? 'X' : 'B';
    file[1] = kind == kBenchNotBm ? 'X' : 'M';
    PutLittle(file + 2, fileLength, 4);                                    // bfSize
    PutLittle(file + 10, pixelOffset, 4);                                  // bfOffBits
    PutLittle(file + 14, infoHeaderSize, 4);                               // biSize
    PutLittle(file + 18, kSide, 4);                                        // biWidth
    // The broken kinds differ in header fields alone: the pixel data stays 160 rows of one byte
    // per pixel.
    PutLittle(file + 22, kind == kBenchBadSize ? kSide + 1 : kSide, 4);    // biHeight
    PutLittle(file + 26, 1, 2);                                            // biPlanes
    PutLittle(file + 28, kind == kBenchBadColourCount ? 24 : 8, 2);        // biBitCount
    PutLittle(file + 30, kind == kBenchRunLength ? 1 : 0, 4);              // biCompression
    PutLittle(file + 34, pixelLength, 4);                                  // biSizeImage
    PutLittle(file + 38, 2835, 4);                                         // 72 dpi
    PutLittle(file + 42, 2835, 4);
    PutLittle(file + 46, coloursUsed, 4);                                  // biClrUsed
    return fileLength;
}
