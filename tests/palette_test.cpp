/*
 * Checks the palette table first, then the nearest-colour search over it, then the map that holds
 * a nearest index for each source colour. Each stage is compared both with the reference functions
 * and with literal values, because a mistake shared by the code and the reference would otherwise
 * go unnoticed.
 */
#include <gtest/gtest.h>

#include "palette.h"
#include "reference_palette.h"

namespace {

TEST(PalmSystemPalette, MatchesTheFormulaAndTheNamedRows)
{
    for (int i = 0; i < kPaletteSize; ++i) {
        ReferenceColour want = ReferencePaletteEntry(i);
        EXPECT_EQ(PalmSystemPalette[i].red, want.red) << "entry " << i;
        EXPECT_EQ(PalmSystemPalette[i].green, want.green) << "entry " << i;
        EXPECT_EQ(PalmSystemPalette[i].blue, want.blue) << "entry " << i;
    }
    struct Row {
        int index, red, green, blue;
    };
    // The literal rows pin down the order of the entries: green steps fastest (entry 1), then blue
    // (entry 6), then red (entry 18).
    const Row rows[] = {
        {0, 255, 255, 255}, {1, 255, 204, 255}, {5, 255, 0, 255},   {6, 255, 255, 204},  {18, 204, 255, 255},
        {95, 0, 0, 255},    {107, 0, 0, 153},   {108, 255, 255, 102}, {125, 255, 0, 0}, {210, 0, 255, 0},
        {215, 0, 0, 0},     {216, 34, 34, 34},  {225, 192, 192, 192}, {229, 0, 128, 128}, {230, 0, 0, 0},
        {255, 0, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PalmSystemPalette[row.index].red, row.red) << "entry " << row.index;
        EXPECT_EQ(PalmSystemPalette[row.index].green, row.green) << "entry " << row.index;
        EXPECT_EQ(PalmSystemPalette[row.index].blue, row.blue) << "entry " << row.index;
    }
}

TEST(NearestPaletteIndex, KnownColoursAndTies)
{
    struct Row {
        int red, green, blue, want;
    };
    // The distance is the sum of the channel differences: (0, 30, 30) is 0 + 21 + 21 from (0, 51,
    // 51) and 34 + 4 + 4 from (34, 34, 34), both 42, and the lower index wins.
    const Row rows[] = {
        {0, 0, 0, 215},        // black is 215, never one of the unused entries
        {255, 255, 255, 0},    {192, 192, 192, 225}, {128, 0, 0, 226}, {255, 0, 0, 125}, {0, 0, 255, 95},
        {128, 128, 128, 220},  // 24 away from 220
        {0, 115, 0, 213},      // 13 from both 213 and 228: the lower index
        {17, 17, 17, 215},     // 51 from both 215 and 216
        {0, 30, 30, 208},      // 42 from both 208 and 216
    };
    for (const Row& row : rows)
        EXPECT_EQ(NearestPaletteIndex(row.red, row.green, row.blue), row.want)
            << "(" << row.red << ", " << row.green << ", " << row.blue << ")";
}

// Every one of the 16.7 million colours gives what trying all 256 entries
// in order gives.
TEST(NearestPaletteIndex, AgreesWithTheLiteralSearchForEveryColour)
{
    // Every mismatch is counted, but only the first five are printed, so a systematic error does
    // not flood the output.
    long mismatches = 0;
    for (int red = 0; red < 256; ++red)
        for (int green = 0; green < 256; ++green)
            for (int blue = 0; blue < 256; ++blue)
                if (NearestPaletteIndex(red, green, blue) != ReferenceNearestIndex(red, green, blue) && ++mismatches <= 5)
                    ADD_FAILURE() << "(" << red << ", " << green << ", " << blue << ")";
    EXPECT_EQ(mismatches, 0);
}

TEST(BuildColourMap, MapsEachSourceEntryAndReadsRedGreenBlueFromTheRightBytes)
{
    BitmapPaletteEntry source[kPaletteSize] = {};
    source[1] = {0, 0, 255, 0};    // blue byte first: pure red
    source[2] = {255, 0, 0, 0};    // pure blue
    source[3] = {0, 115, 0, 99};   // the reserved byte does not count
    // The narrowing to a byte wraps i * 7, so entry 37 gets red 3 (259 - 256).
    for (int i = 4; i < kPaletteSize; ++i) source[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    uint8_t map[kPaletteSize];
    BuildColourMap(source, map);
    // Entry 0 was never assigned; its zeroed bytes are black.
    EXPECT_EQ(map[0], 215);
    EXPECT_EQ(map[1], 125);
    EXPECT_EQ(map[2], 95);
    EXPECT_EQ(map[3], 213);
    for (int i = 4; i < kPaletteSize; ++i)
        EXPECT_EQ(map[i], ReferenceNearestIndex(source[i].red, source[i].green, source[i].blue)) << "entry " << i;
}

}  // namespace
