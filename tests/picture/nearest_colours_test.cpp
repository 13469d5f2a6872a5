// The picture path's nearest colours: sRGB bytes exactly as the file had
// them, then the exact conversion's rule.

#include <gtest/gtest.h>

#include <vector>

#include "palette_mapping.h"
#include "reference_palette.h"
#include "linear_colour.h"

namespace {

LinearColour FromBytes(int red, int green, int blue)
{
    return LinearColour{LinearFromSrgb(red / 255.0f), LinearFromSrgb(green / 255.0f), LinearFromSrgb(blue / 255.0f)};
}

TEST(SrgbByteFromLinear, GivesEveryByteBack)
{
    for (int byte = 0; byte < 256; ++byte) ASSERT_EQ(SrgbByteFromLinear(LinearFromSrgb(byte / 255.0f)), byte);
}

// Each pixel is (v, 255 - v, v / 3 + 40) for its own v: every byte value
// appears in every channel, and the channels differ, so a swap shows.
TEST(MapToNearestPalmColours, TakesEachPixelToTheNearestColourOfItsBytes)
{
    std::vector<LinearColour> fitted(kFittedPixels);
    std::vector<uint8_t> indices(kPixelBytes);
    for (int i = 0; i < kFittedPixels; ++i) {
        int v = i % 256, w = (i / 256) % 256;
        fitted[i] = i < kFittedPixels / 2 ? FromBytes(v, 255 - v, v / 3 + 40) : FromBytes(w, v, 255 - v);
    }
    MapToNearestPalmColours(fitted.data(), indices.data());
    for (int i = 0; i < kFittedPixels; ++i) {
        int v = i % 256, w = (i / 256) % 256;
        int expected = i < kFittedPixels / 2 ? ReferenceNearestIndex(v, 255 - v, v / 3 + 40)
                                             : ReferenceNearestIndex(w, v, 255 - v);
        ASSERT_EQ(indices[i], expected) << "pixel " << i;
    }
}

// Resampling overshoots; what lies beyond 0 … 1 is the nearest end.
TEST(MapToNearestPalmColours, TakesLightBeyondTheRangeAsItsEnds)
{
    std::vector<LinearColour> fitted(kFittedPixels, LinearColour{1.5f, -0.25f, 0.0f});
    fitted[1] = LinearColour{-1e-3f, 1.0001f, 2.0f};
    std::vector<uint8_t> indices(kPixelBytes);
    MapToNearestPalmColours(fitted.data(), indices.data());
    EXPECT_EQ(indices[0], ReferenceNearestIndex(255, 0, 0));
    EXPECT_EQ(indices[1], ReferenceNearestIndex(0, 255, 255));
}

}  // namespace
