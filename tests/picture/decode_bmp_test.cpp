// BMP: every depth and coding, the three header sizes, channel masks, row
// order, palettes, run-length streams, and damaged files.

#include <cmath>

#include <gtest/gtest.h>

#include "decoding.h"
#include "picture_writers.h"

namespace {

// Builds small BMP files in memory, decodes them and compares the samples with values worked out
// here. Two lists are filled side by side in picture order, top row first: the raw pixel values
// that BmpRows lays out as file bytes, and the colours the decoder should return. Palette and
// PaletteColour serve indexed pictures, PackPixel and Scaled packed ones, so a change to one of a
// pair needs the other to follow. Run-length pictures carry hand-written streams instead, and
// damaged files are checked for their outcome alone, with no picture left behind.
const int kWidth = 7, kHeight = 5;  // rows end inside a byte, and are padded, at every depth

// A palette of `entries` colours that all differ, the last pure red.
Bytes Palette(int entries)
{
    Bytes palette;
    // Entries are stored blue, green, red, reserved, as BMP has them. 41 is odd, so i * 41 modulo
    // 256 takes a new value for each of up to 256 entries and no two share a blue.
    for (int i = 0; i < entries; ++i) palette.insert(palette.end(), {uint8_t(i * 41), uint8_t(200 - i * 3), uint8_t(i * 7 + 1), 0});
    // Overwriting the last entry keeps the colours distinct: of the others only entry 0 has blue
    // 0, and its green is 200. At least one entry is needed, or this would index before the start.
    palette[4 * (entries - 1) + 0] = 0;
    palette[4 * (entries - 1) + 1] = 0;
    palette[4 * (entries - 1) + 2] = 255;
    return palette;
}

// The colour of palette index `index`: black beyond the stored entries.
std::vector<uint32_t> PaletteColour(const Bytes& palette, int stored, int index)
{
    if (index >= stored) return {0, 0, 0};
    return {palette[4 * index + 2], palette[4 * index + 1], palette[4 * index]};
}

// A zero mask means the channel is absent. Each non-zero one is a single unbroken run of bits,
// which the shift arithmetic below relies on.
struct Masks {
    uint32_t channel[4];  // red, green, blue, alpha
};

// Counts the zero bits under a mask's lowest set bit: 0x07E0 gives 5. A zero mask gives 0, because
// the loop tests the mask first.
int LowestBit(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask >> shift & 1)) ++shift;
    return shift;
}

// A pattern pixel packed under the masks, and what it decodes to: each
// channel's field scaled to 0 … 255.
uint32_t PackPixel(int x, int y, const Masks& masks, int channels)
{
    uint32_t pixel = 0;
    for (int c = 0; c < channels; ++c) {
        // Shifted down, the mask is also the largest value its field holds: 0x07E0 >> 5 is 0x3F,
        // so green in 5-6-5 runs from 0 to 63.
        uint32_t maximum = masks.channel[c] >> LowestBit(masks.channel[c]);
        pixel |= PatternSample(x, y, c, maximum) << LowestBit(masks.channel[c]);
    }
    return pixel;
}

// Gives the 8-bit sample expected for one field, rounding to nearest by adding a half before
// floor: 5-bit 1 is 8.23 and becomes 8, 4-bit 7 is exactly 119. The mask must not be zero, or
// maximum is 0 and the division has no usable result.
uint32_t Scaled(uint32_t pixel, uint32_t mask)
{
    uint32_t maximum = mask >> LowestBit(mask);
    return uint32_t(std::floor(double((pixel & mask) >> LowestBit(mask)) * 255.0 / maximum + 0.5));
}

struct DepthRow {
    const char* what;
    uint16_t bitsPerPixel;
    uint32_t compression;
    uint32_t infoHeaderSize;
    int paletteEntries;  // stored
    // 0 stands for a full palette, 2 to the power of the depth; 20 marks a short one.
    int32_t coloursUsed;
    bool writeMasks;
    Masks masks;         // the channels the pixels are packed with
    bool topDown;
    SampleLayout layout;
};

const Masks k555 = {{0x7C00, 0x03E0, 0x001F, 0}};
const Masks k888 = {{0xFF0000, 0x00FF00, 0x0000FF, 0}};

// Alpha is expected just where compression is 3, the header has 108 or 124 bytes and the fourth
// mask is set. The two rows with compression 0 and a top-byte mask hold that line: their alpha
// bits are filled, yet three samples a pixel are expected.
const DepthRow kDepths[] = {
    {"1 bit", 1, 0, 40, 2, 0, false, {}, false, kSamplesRgb},
    {"4 bits", 4, 0, 40, 16, 0, false, {}, false, kSamplesRgb},
    {"8 bits", 8, 0, 40, 256, 0, false, {}, false, kSamplesRgb},
    {"8 bits, top-down", 8, 0, 40, 256, 0, false, {}, true, kSamplesRgb},
    {"8 bits, 20 colours used: the rest black", 8, 0, 40, 20, 20, false, {}, false, kSamplesRgb},
    {"4 bits, a 124-byte header", 4, 0, 124, 16, 0, false, {}, false, kSamplesRgb},
    {"16 bits, 5-5-5", 16, 0, 40, 0, 0, false, k555, false, kSamplesRgb},
    {"16 bits, 5-6-5 masks", 16, 3, 40, 0, 0, true, {{0xF800, 0x07E0, 0x001F, 0}}, false, kSamplesRgb},
    {"16 bits, 4-4-4-4 masks with alpha in a 124-byte header", 16, 3, 124, 0, 0, true,
     {{0x0F00, 0x00F0, 0x000F, 0xF000}}, true, kSamplesRgba},
    {"24 bits", 24, 0, 40, 0, 0, false, k888, false, kSamplesRgb},
    {"24 bits, top-down", 24, 0, 40, 0, 0, false, k888, true, kSamplesRgb},
    {"32 bits: the top byte is no alpha", 32, 0, 40, 0, 0, false, {{0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}}, false,
     kSamplesRgb},
    {"32 bits in a 124-byte header with an alpha mask: still no alpha", 32, 0, 124, 0, 0, true,
     {{0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}}, false, kSamplesRgb},
    {"32 bits, masks in red-green-blue byte order", 32, 3, 40, 0, 0, true, {{0x0000FF, 0x00FF00, 0xFF0000, 0}}, false,
     kSamplesRgb},
    {"32 bits, 10-bit masks", 32, 3, 40, 0, 0, true, {{0x3FF00000, 0x000FFC00, 0x000003FF, 0}}, false, kSamplesRgb},
    {"32 bits, alpha in a 108-byte header", 32, 3, 108, 0, 0, true, {{0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}},
     false, kSamplesRgba},
    {"32 bits, alpha in a 124-byte header, top-down", 32, 3, 124, 0, 0, true,
     {{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}}, true, kSamplesRgba},
};

TEST(BmpDecoding, EveryDepthHeaderAndMask)
{
    for (const DepthRow& row : kDepths) {
        SCOPED_TRACE(row.what);
        BmpPicture picture;
        picture.width = kWidth;
        // A negative height is how BMP marks rows stored from the top down. The decoder should
        // still report kHeight without the sign.
        picture.height = row.topDown ? -kHeight : kHeight;
        picture.bitsPerPixel = row.bitsPerPixel;
        picture.compression = row.compression;
        picture.infoHeaderSize = row.infoHeaderSize;
        picture.coloursUsed = row.coloursUsed;
        if (row.paletteEntries) picture.palette = Palette(row.paletteEntries);
        picture.writeMasks = row.writeMasks;
        for (int c = 0; c < 4; ++c) picture.masks[c] = row.masks.channel[c];

        // Counted from the expected layout, not from the masks, so bits packed under an alpha mask
        // can be left out of expected.
        int channels = row.layout == kSamplesRgba ? 4 : 3;
        std::vector<uint32_t> values, expected;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (row.bitsPerPixel <= 8) {
                    // Indices up to 31 with 20 colours stored reach beyond the palette.
                    int possible = row.coloursUsed ? 32 : 1 << row.bitsPerPixel;
                    int index = int(PatternSample(x, y, 0, uint32_t(possible - 1)));
                    values.push_back(uint32_t(index));
                    for (uint32_t sample : PaletteColour(picture.palette, row.paletteEntries, index))
                        expected.push_back(sample);
                    continue;
                }
                // The 32-bit pixel without alpha still gets a pattern in its top byte.
                uint32_t pixel = PackPixel(x, y, row.masks, row.masks.channel[3] ? 4 : 3);
                values.push_back(pixel);
                for (int c = 0; c < channels; ++c) expected.push_back(Scaled(pixel, row.masks.channel[c]));
            }
        // The values are in picture order in both cases; passing topDown leaves it to BmpRows to
        // put the bottom row first when the file needs it.
        picture.pixelData = BmpRows(kWidth, kHeight, row.bitsPerPixel, row.topDown, values);

        Decoding decoding = Decode(WriteBmp(picture));
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.layout, row.layout);
        EXPECT_EQ(decoding.bitsPerSample, 8);
        EXPECT_EQ(decoding.width, kWidth);
        EXPECT_EQ(decoding.height, kHeight);
        EXPECT_EQ(decoding.storedWidth, kWidth);
        EXPECT_EQ(decoding.storedHeight, kHeight);
        EXPECT_EQ(decoding.scaleEighths, 8);
        EXPECT_EQ(decoding.orientation, 1);
        EXPECT_EQ(decoding.samples, expected);
        // The short palette is left out because the marked pixel's index, 31, has no entry there
        // and turns black. In the other indexed rows that pixel takes the red last entry.
        if (row.coloursUsed == 0) {  // the marked pixel, pure red, at the top left
            EXPECT_EQ(SampleAt(decoding, 0, 0, 0), 255u);
            EXPECT_EQ(SampleAt(decoding, 0, 0, 2), 0u);
        }
    }
}

// Checks the scaling against figures computed by hand, so a mistake that Scaled and the decoder
// have in common cannot hide.
TEST(BmpDecoding, HandWorkedChannelValues)
{
    // 5-bit 16 is 16 x 255 / 31 = 131.6 -> 132; 6-bit 1 is 4.05 -> 4; 10-bit 512 is 127.6 -> 128.
    struct Row {
        const char* what;
        uint16_t bitsPerPixel;
        uint32_t masks[3];
        uint32_t pixel;
        uint32_t rgb[3];
    } rows[] = {
        {"5-5-5", 16, {0x7C00, 0x03E0, 0x001F}, 16u << 10 | 31u << 5 | 0, {132, 255, 0}},
        {"5-6-5", 16, {0xF800, 0x07E0, 0x001F}, 0u << 11 | 1u << 5 | 16, {0, 4, 132}},
        {"10-10-10", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}, 512u << 20 | 1023u << 10 | 1, {128, 255, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BmpPicture picture;
        picture.width = 1;
        picture.height = 1;
        picture.bitsPerPixel = row.bitsPerPixel;
        picture.compression = 3;
        picture.writeMasks = true;
        for (int c = 0; c < 3; ++c) picture.masks[c] = row.masks[c];
        picture.pixelData = BmpRows(1, 1, row.bitsPerPixel, false, {row.pixel});
        Decoding decoding = Decode(WriteBmp(picture));
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.samples, (std::vector<uint32_t>{row.rgb[0], row.rgb[1], row.rgb[2]}));
    }
}

struct RunLengthRow {
    const char* what;
    uint32_t compression;
    Bytes stream;
    // The indices the stream sets, bottom row first as the file stores them;
    // the rest stay 0. -1: the stream is cut short.
    std::vector<std::vector<int>> fileRows;
};

// The streams are byte pairs. A non-zero count repeats the next byte; after a zero, 0 ends the
// line, 1 ends the bitmap, 2 moves right and up by the next two bytes, and 3 or more gives that
// many literal pixels, padded to an even byte count. In the second stream 0 2 2 1 moves to column
// 2 of the second row, and the run of nine 7s fills the five places left there; the other four are
// dropped, not carried over.
TEST(BmpDecoding, RunLengthStreams)
{
    // The third stream has no end-of-bitmap code and still decodes, since its last end of line
    // closes the third and last row.
    const RunLengthRow rows[] = {
        {"8-bit runs, an odd absolute run with its pad byte, end of line, end of bitmap", 1,
         {3, 9, 0, 3, 1, 2, 3, 0, 0, 0, 2, 4, 0, 1},
         {{9, 9, 9, 1, 2, 3, 0}, {4, 4, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}}},
        {"8-bit delta and a run past the row's end", 1,
         {0, 2, 2, 1, 9, 7, 0, 0, 1, 5, 0, 1},
         {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 7, 7, 7, 7, 7}, {5, 0, 0, 0, 0, 0, 0}}},
        {"8-bit, ending as the last row is left, without end of bitmap", 1,
         {7, 1, 0, 0, 7, 2, 0, 0, 7, 3, 0, 0},
         {{1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3}}},
        {"4-bit runs take the byte's two halves in turn", 2,
         {5, 0x12, 0, 0, 2, 0xF0, 0, 1},
         {{1, 2, 1, 2, 1, 0, 0}, {15, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}}},
        {"4-bit absolute runs: 3 pixels in 2 bytes, 5 in 3 and a pad byte", 2,
         {0, 3, 0x34, 0x50, 0, 0, 0, 5, 0x67, 0x89, 0xA0, 0, 0, 1},
         {{3, 4, 5, 0, 0, 0, 0}, {6, 7, 8, 9, 10, 0, 0}, {0, 0, 0, 0, 0, 0, 0}}},
        {"4-bit delta", 2, {0, 2, 3, 2, 2, 0xCD, 0, 1},
         {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 12, 13, 0, 0}}},
    };
    // Entry 0 is red 1, green 200, blue 0, so pixels a stream skips are expected in that colour,
    // not in black.
    Bytes palette = Palette(16);
    for (const RunLengthRow& row : rows) {
        SCOPED_TRACE(row.what);
        BmpPicture picture;
        picture.width = kWidth;
        picture.height = 3;
        picture.bitsPerPixel = row.compression == 1 ? 8 : 4;
        picture.compression = row.compression;
        picture.palette = palette;
        // Needed for the 8-bit streams, where a count of 0 would mean 256 entries while 16 are
        // stored.
        picture.coloursUsed = 16;
        picture.pixelData = row.stream;
        std::vector<uint32_t> expected;
        // The samples begin with the top row, hence 2 - y: picture row 0 takes fileRows[2].
        for (int y = 0; y < 3; ++y)
            for (int index : row.fileRows[2 - y])
                for (uint32_t sample : PaletteColour(palette, 16, index)) expected.push_back(sample);
        Decoding decoding = Decode(WriteBmp(picture));
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.layout, kSamplesRgb);
        EXPECT_EQ(decoding.samples, expected);
    }
}

// Palette(entries) without its reserved bytes.
Bytes CorePalette(int entries)
{
    Bytes palette;
    Bytes four = Palette(entries);
    for (int i = 0; i < entries; ++i) palette.insert(palette.end(), four.begin() + 4 * i, four.begin() + 4 * i + 3);
    return palette;
}

// Covers the 12-byte OS/2 header in three parts: depths and palettes, a width that needs more than
// one byte, and damaged files. That header has no colour count, so a short palette shows only by
// where the pixels begin: 20 three-byte entries end at 14 + 12 + 60 = 86.
TEST(BmpDecoding, Os2CoreHeader)
{
    struct Row {
        const char* what;
        int bitsPerPixel;
        int paletteEntries;  // stored
    } rows[] = {
        {"1 bit", 1, 2},
        {"4 bits", 4, 16},
        {"8 bits", 8, 256},
        {"8 bits, 20 entries and then the pixels: the rest black", 8, 20},
        {"24 bits", 24, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Palette cannot build zero entries, so the 24-bit row gets one that goes unused.
        Bytes fourBytePalette = Palette(row.paletteEntries ? row.paletteEntries : 1);
        std::vector<uint32_t> values, expected;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (row.bitsPerPixel == 24) {
                    uint32_t pixel = PackPixel(x, y, k888, 3);
                    values.push_back(pixel);
                    for (int c = 0; c < 3; ++c) expected.push_back(Scaled(pixel, k888.channel[c]));
                    continue;
                }
                int index = int(PatternSample(x, y, 0, (1u << row.bitsPerPixel) - 1));
                values.push_back(uint32_t(index));
                for (uint32_t sample : PaletteColour(fourBytePalette, row.paletteEntries, index))
                    expected.push_back(sample);
            }
        Bytes palette = row.paletteEntries ? CorePalette(row.paletteEntries) : Bytes();
        Decoding decoding = Decode(WriteOs2Bmp(kWidth, kHeight, row.bitsPerPixel, palette,
                                                BmpRows(kWidth, kHeight, row.bitsPerPixel, false, values)));
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.layout, kSamplesRgb);
        EXPECT_EQ(decoding.width, kWidth);
        EXPECT_EQ(decoding.height, kHeight);
        EXPECT_EQ(decoding.samples, expected);
    }

    // A header of 16-bit fields: 300 x 2 is stored as 44 01, 02 00.
    std::vector<uint32_t> red(300 * 2, 0xFF0000);
    Decoding wide = Decode(WriteOs2Bmp(300, 2, 24, {}, BmpRows(300, 2, 24, false, red)));
    ASSERT_EQ(wide.outcome, kDecoded);
    EXPECT_EQ(wide.width, 300);
    EXPECT_EQ(wide.height, 2);

    Bytes rows8 = BmpRows(kWidth, kHeight, 8, false, std::vector<uint32_t>(kWidth * kHeight, 3));
    Bytes rows16 = BmpRows(kWidth, kHeight, 16, false, std::vector<uint32_t>(kWidth * kHeight, 3));
    Bytes paletteCut = WriteOs2Bmp(kWidth, kHeight, 8, CorePalette(256), {}, 0);  // bfOffBits 0: every entry wanted
    // Leaves the 14 + 12 header bytes and 100 of the 768 palette bytes, which is 33 entries and
    // one byte more.
    paletteCut.resize(26 + 100);
    // The 40000-wide file has no pixels at all, yet must be told as too large and not as cut
    // short, so its size has to be judged before the data is looked for.
    struct Damaged {
        const char* what;
        Bytes file;
        DecodeOutcome outcome;
    } damaged[] = {
        {"16 bits a pixel, which the header does not have", WriteOs2Bmp(kWidth, kHeight, 16, {}, rows16), kNotAPicture},
        {"width 0", WriteOs2Bmp(0, kHeight, 8, CorePalette(256), rows8), kNotAPicture},
        {"the palette cut short", paletteCut, kCutShort},
        {"the rows one byte short", WriteOs2Bmp(kWidth, kHeight, 8, CorePalette(256), Bytes(rows8.begin(), rows8.end() - 1)),
         kCutShort},
        {"40000 wide", WriteOs2Bmp(40000, 1, 24, {}, {}), kPictureTooLarge},
    };
    for (const Damaged& row : damaged) {
        SCOPED_TRACE(row.what);
        Decoding decoding = Decode(row.file);
        EXPECT_EQ(decoding.outcome, row.outcome);
        EXPECT_TRUE(decoding.leftEmpty);
    }
}

// Header faults should give kNotAPicture and missing bytes kCutShort. The rows start from two
// pictures that the checks after the loop show to decode, so a refusal can be put down to the
// change made.
TEST(BmpDecoding, DamagedOrUnknownIsNotAPictureAndCutShortIsToldApart)
{
    BmpPicture good;
    good.width = kWidth;
    good.height = kHeight;
    good.pixelData = BmpRows(kWidth, kHeight, 24, false, std::vector<uint32_t>(kWidth * kHeight, 0x123456));
    BmpPicture indexed = good;
    indexed.bitsPerPixel = 8;
    indexed.palette = Palette(256);
    indexed.pixelData = BmpRows(kWidth, kHeight, 8, false, std::vector<uint32_t>(kWidth * kHeight, 7));

    struct Row {
        const char* what;
        BmpPicture picture;
        size_t cut;  // bytes taken off the end
        DecodeOutcome outcome;
    };
    // Takes the picture by value, so each change is made to a copy and good and indexed stay whole
    // for the next row.
    auto with = [](BmpPicture picture, void (*change)(BmpPicture*)) {
        change(&picture);
        return picture;
    };
    // In the palette row the offset is set to 54, the end of the 14 + 40 header bytes, and 5 bytes
    // go missing from 1024 of palette. In the last row one line of seven pixels is coded, leaving
    // four of the five rows unset.
    std::vector<Row> rows = {
        {"the last pixel row one byte short", good, 1, kCutShort},
        {"the palette cut short, the pixels there",
         with(indexed, [](BmpPicture* p) { p->pixelData.clear(); p->pixelDataOffset = 54; }), 5, kCutShort},
        {"a 16-byte header", with(good, [](BmpPicture* p) { p->infoHeaderSize = 16; }), 0, kNotAPicture},
        {"a 64-byte header", with(good, [](BmpPicture* p) { p->infoHeaderSize = 64; }), 0, kNotAPicture},
        {"24 bits run-length coded", with(good, [](BmpPicture* p) { p->compression = 1; }), 0, kNotAPicture},
        {"8 bits with masks", with(indexed, [](BmpPicture* p) { p->compression = 3; }), 0, kNotAPicture},
        {"4-bit runs with 8 bits a pixel", with(indexed, [](BmpPicture* p) { p->compression = 2; }), 0, kNotAPicture},
        {"JPEG inside", with(good, [](BmpPicture* p) { p->compression = 4; }), 0, kNotAPicture},
        {"2 bits a pixel", with(indexed, [](BmpPicture* p) { p->bitsPerPixel = 2; }), 0, kNotAPicture},
        {"width 0", with(good, [](BmpPicture* p) { p->width = 0; }), 0, kNotAPicture},
        {"negative width", with(good, [](BmpPicture* p) { p->width = -7; }), 0, kNotAPicture},
        {"height 0", with(good, [](BmpPicture* p) { p->height = 0; }), 0, kNotAPicture},
        {"run-length stream cut inside an absolute run",
         with(indexed, [](BmpPicture* p) { p->compression = 1; p->pixelData = {2, 1, 0, 5, 1, 2}; }), 0, kCutShort},
        {"run-length stream ending before the last row",
         with(indexed, [](BmpPicture* p) { p->compression = 1; p->pixelData = {7, 1, 0, 0}; }), 0, kCutShort},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes file = WriteBmp(row.picture);
        file.resize(file.size() - row.cut);
        Decoding decoding = Decode(file);
        EXPECT_EQ(decoding.outcome, row.outcome);
        EXPECT_TRUE(decoding.leftEmpty);
    }
    EXPECT_EQ(Decode(WriteBmp(good)).outcome, kDecoded);
    EXPECT_EQ(Decode(WriteBmp(indexed)).outcome, kDecoded);

    // The offset is little-endian from byte 10, so two bytes of FF make it at least 65535, in a
    // file of under 200 bytes.
    Bytes offsetBeyond = WriteBmp(good);
    offsetBeyond[10] = 0xFF;  // bfOffBits far past the end
    offsetBeyond[11] = 0xFF;
    EXPECT_EQ(Decode(offsetBeyond).outcome, kCutShort);
}

}  // namespace
