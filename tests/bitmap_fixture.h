// Small BMP files for the tests, built in memory field by field, and the
// Palm pixels a correct conversion makes of them.
#pragma once

#include <cstdint>
#include <string>

#include "test_files.h"

struct BitmapFields {
    char magic[2] = {'B', 'M'};
    int32_t width = 160;
    int32_t height = 160;
    uint16_t bitCount = 8;
    uint32_t infoHeaderSize = 40;   // biSize; the header written is this long (at least 40 bytes)
    uint32_t compression = 0;
    int32_t coloursUsed = 0;        // biClrUsed
    Bytes palette;                  // blue, green, red, reserved per entry; written right after the header
    Bytes pixelData;                // the bytes at bfOffBits
    int64_t pixelDataOffset = -1;   // bfOffBits; -1: right after the palette
};

// The test image: every pixel of a row differs from its neighbours, every
// row from the others, and the top-left pixel is marked, so that a flipped
// or mirrored image or swapped colour bytes show.
uint8_t FixtureIndex(int x, int topDownRow);

// A palette whose entries all differ in red, green and blue, with entry 1
// pure red and entry 2 pure blue.
Bytes FixturePalette();

// A valid 160 × 160 8-bit bitmap with the fixture image and palette, as fields
// that a test can change before building it.
BitmapFields FixtureFields();

Bytes BuildBitmap(const BitmapFields& fields);

// The uncompressed rows of a top-down image of palette indices, bottom row first.
Bytes BottomUpRows(const uint8_t topDownIndices[160 * 160]);

// The 25,600 Palm pixels (top row first) that the indices of a top-down image
// become under a palette of `entries` stored colours, the rest black.
Bytes ExpectedPalmPixels(const uint8_t topDownIndices[160 * 160], const Bytes& palette, int entries);
Bytes ExpectedFixturePixels();
