/*
 * Builds BMP files in memory from adjustable fields and works out the Palm pixels they should
 * convert to. FixtureFields supplies a valid starting point, a test alters what it wants, and
 * BuildBitmap lays the result out as bytes without checking it, so malformed files can be made
 * too. The expected pixels come from the same image and palette through the reference palette
 * search, not through the file.
 */
#include "bitmap_fixture.h"

#include <cstring>

#include "reference_palette.h"

// Lowest byte first, as BMP stores numbers: 2835 (0x0B13) in four bytes is 13 0B 00 00. The buffer
// must already reach past the last byte.
static void PutLittle(Bytes& bytes, size_t at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint8_t FixtureIndex(int x, int topDownRow)
{
    if (x == 0 && topDownRow == 0) return 1;  // the marked pixel: pure red
    // The result runs from 3 to 252, so the marked pixel's index 1 occurs nowhere else. One step
    // right adds 7 and one row down adds 31, both modulo 250: (1, 0) gives 10 and (0, 1) gives 34.
    return static_cast<uint8_t>(3 + (x * 7 + topDownRow * 31) % 250);
}

Bytes FixturePalette()
{
    Bytes palette(256 * 4);
    for (int i = 0; i < 256; ++i) {
        palette[4 * i + 0] = static_cast<uint8_t>(255 - i);      // blue
        // 3 and 256 share no factor, so the products do not repeat within 256 entries: entry 86
        // gets 258 - 256 = 2.
        palette[4 * i + 1] = static_cast<uint8_t>((i * 3) % 256);  // green
        palette[4 * i + 2] = static_cast<uint8_t>(i);            // red
        palette[4 * i + 3] = 0;
    }
    const uint8_t red[4] = {0, 0, 255, 0}, blue[4] = {255, 0, 0, 0};
    memcpy(&palette[4], red, 4);
    memcpy(&palette[8], blue, 4);
    return palette;
}

static void FixtureImage(uint8_t image[160 * 160])
{
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x) image[y * 160 + x] = FixtureIndex(x, y);
}

Bytes BottomUpRows(const uint8_t topDownIndices[160 * 160])
{
    Bytes rows(160 * 160);
    // Top row 0 lands at byte 159 * 160 = 25440. BMP rows are padded to a multiple of four bytes,
    // which 160 already is.
    for (int y = 0; y < 160; ++y) memcpy(&rows[(159 - y) * 160], &topDownIndices[y * 160], 160);
    return rows;
}

BitmapFields FixtureFields()
{
    BitmapFields fields;
    fields.palette = FixturePalette();
    uint8_t image[160 * 160];
    FixtureImage(image);
    fields.pixelData = BottomUpRows(image);
    return fields;
}

Bytes BuildBitmap(const BitmapFields& fields)
{
    // The numbers written below reach byte 49, so the header keeps its 40 bytes even when a test
    // asks for a smaller biSize, which is still stored as given.
    uint32_t headerSize = fields.infoHeaderSize < 40 ? 40 : fields.infoHeaderSize;
    size_t paletteOffset = 14 + headerSize;
    // With the default fields the palette starts at 54 and the pixels at 54 + 1024 = 1078.
    size_t pixelOffset = fields.pixelDataOffset >= 0 ? size_t(fields.pixelDataOffset) : paletteOffset + fields.palette.size();
    size_t end = paletteOffset + fields.palette.size();
    // An offset that points back into the palette must not shorten the file; the pixels, copied
    // last, then overwrite the palette bytes they overlap.
    if (!fields.pixelData.empty() && pixelOffset + fields.pixelData.size() > end) end = pixelOffset + fields.pixelData.size();

    Bytes file(end, 0);
    file[0] = uint8_t(fields.magic[0]);
    file[1] = uint8_t(fields.magic[1]);
    PutLittle(file, 2, uint32_t(end), 4);           // bfSize
    PutLittle(file, 10, uint32_t(pixelOffset), 4);  // bfOffBits
    PutLittle(file, 14, fields.infoHeaderSize, 4);    // biSize
    PutLittle(file, 18, uint32_t(fields.width), 4);
    // The cast keeps the two's complement bits, so a negative height, BMP's sign for top-down
    // rows, is stored as such.
    PutLittle(file, 22, uint32_t(fields.height), 4);
    PutLittle(file, 26, 1, 2);                      // biPlanes
    PutLittle(file, 28, fields.bitCount, 2);
    PutLittle(file, 30, fields.compression, 4);
    PutLittle(file, 34, uint32_t(fields.pixelData.size()), 4);  // biSizeImage
    PutLittle(file, 38, 2835, 4);                   // 72 dpi
    PutLittle(file, 42, 2835, 4);
    PutLittle(file, 46, uint32_t(fields.coloursUsed), 4);
    // An empty palette or pixel array may start right at the file's end, where there is no element
    // to take the address of.
    if (!fields.palette.empty()) memcpy(&file[paletteOffset], fields.palette.data(), fields.palette.size());
    if (!fields.pixelData.empty()) memcpy(&file[pixelOffset], fields.pixelData.data(), fields.pixelData.size());
    return file;
}

Bytes ExpectedPalmPixels(const uint8_t topDownIndices[160 * 160], const Bytes& palette, int entries)
{
    int map[256];
    for (int i = 0; i < 256; ++i) {
        // An entry counts only if all four of its bytes are present: a 40-byte palette stores
        // entries 0 to 9, whatever `entries` says, and entry 10 is black.
        bool stored = i < entries && size_t(4 * i + 3) < palette.size();
        int blue = stored ? palette[4 * i] : 0, green = stored ? palette[4 * i + 1] : 0, red = stored ? palette[4 * i + 2] : 0;
        map[i] = ReferenceNearestIndex(red, green, blue);
    }
    Bytes pixels(160 * 160);
    for (int i = 0; i < 160 * 160; ++i) pixels[i] = uint8_t(map[topDownIndices[i]]);
    return pixels;
}

Bytes ExpectedFixturePixels()
{
    uint8_t image[160 * 160];
    FixtureImage(image);
    return ExpectedPalmPixels(image, FixturePalette(), 256);
}
