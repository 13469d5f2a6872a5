// DitherToPalmColours on small pictures made here. The palette's colours and
// the blur are worked out in the test from the palette's definition, not
// taken from the dither's own tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dither.h"
#include "log_capture.h"
#include "reference_palette.h"

namespace {

const int kSide = kBitmapWidth;
static_assert(kBitmapWidth == kBitmapHeight && kRowBytes == kBitmapWidth, "the tests take a square, unpadded bitmap");

using Picture = std::vector<LinearColour>;
using Indices = std::vector<uint8_t>;

struct Linear3 {
    double red, green, blue;
};

double LinearFromByte(int byte)
{
    double v = byte / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

Linear3 PaletteLinear(int index)
{
    ReferenceColour c = ReferencePaletteEntry(index);
    return {LinearFromByte(c.red), LinearFromByte(c.green), LinearFromByte(c.blue)};
}

LinearColour AsFloat(Linear3 c)
{
    return {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue)};
}

double Distance(Linear3 a, Linear3 b)
{
    return std::sqrt((a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
                     (a.blue - b.blue) * (a.blue - b.blue));
}

// The single palette colour (0–229) nearest in linear light: the best a
// mapping without dithering can do for a flat area.
Linear3 NearestSingleColour(Linear3 target)
{
    Linear3 best = PaletteLinear(0);
    for (int i = 1; i < 230; ++i)
        if (Distance(PaletteLinear(i), target) < Distance(best, target)) best = PaletteLinear(i);
    return best;
}

Picture Flat(Linear3 colour) { return Picture(kFittedPixels, AsFloat(colour)); }

Indices Dither(const Picture& picture)
{
    Indices indices(kPixelBytes, 0xEE);  // not a palette index the dither may give
    EXPECT_TRUE(DitherToPalmColours(picture.data(), indices.data()));
    return indices;
}

// The mean colour, in linear light, of the square of `size` pixels at (x, y).
Linear3 MeanOver(const Indices& indices, int x0, int y0, int size)
{
    Linear3 sum{0, 0, 0};
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            Linear3 c = PaletteLinear(indices[y * kSide + x]);
            sum.red += c.red;
            sum.green += c.green;
            sum.blue += c.blue;
        }
    double n = static_cast<double>(size) * size;
    return {sum.red / n, sum.green / n, sum.blue / n};
}

// A small, fixed pseudo-random sequence, so every run sees the same picture.
struct Random {
    uint32_t state;
};
double NextUniform(Random* random)
{
    random->state = random->state * 1664525u + 1013904223u;
    return (random->state >> 8) / 16777216.0;
}

// Random colours, with a block of pure black (entries 230–255 are black too)
// and a strip of white.
Picture Varied()
{
    Picture picture(kFittedPixels);
    Random random{12345};
    for (int i = 0; i < kFittedPixels; ++i) {
        double r = NextUniform(&random), g = NextUniform(&random), b = NextUniform(&random);
        picture[i] = {static_cast<float>(r * r), static_cast<float>(g * g * g), static_cast<float>(b)};
    }
    for (int y = 40; y < 100; ++y)
        for (int x = 20; x < 90; ++x) picture[y * kSide + x] = {0, 0, 0};
    for (int y = 0; y < kSide; ++y)
        for (int x = 150; x < kSide; ++x) picture[y * kSide + x] = {1, 1, 1};
    return picture;
}

TEST(DitherToPalmColours, GivesOnlyEntriesUpTo229)
{
    const Picture pictures[] = {Varied(), Flat({0, 0, 0}), Flat({0.001, 0.0005, 0.002})};
    for (const Picture& picture : pictures) {
        Indices indices = Dither(picture);
        for (int i = 0; i < kPixelBytes; ++i) ASSERT_LT(indices[i], 230) << "pixel " << i;
    }
}

TEST(DitherToPalmColours, KeepsAPictureMadeOfPaletteColours)
{
    // 16 blocks of 40 x 40 pixels, each one entry: white, black, the primaries,
    // greys, the entries after the cube, middle cube colours; and one marked
    // pixel in the top left corner, so a flip or a transposition shows.
    const int entries[16] = {0, 215, 125, 210, 95, 216, 225, 226, 227, 228, 229, 224, 43, 150, 107, 108};
    Indices want(kPixelBytes);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) want[y * kSide + x] = static_cast<uint8_t>(entries[(y / 40) * 4 + x / 40]);
    want[0] = 125;
    Picture picture(kFittedPixels);
    for (int i = 0; i < kFittedPixels; ++i) picture[i] = AsFloat(PaletteLinear(want[i]));
    EXPECT_EQ(Dither(picture), want);

    for (int entry : {0, 215, 225, 227, 229, 21}) {
        Indices flat = Dither(Flat(PaletteLinear(entry)));
        EXPECT_EQ(flat, Indices(kPixelBytes, static_cast<uint8_t>(entry))) << "entry " << entry;
    }
}

TEST(DitherToPalmColours, GivesTheSameIndicesEveryTime)
{
    Picture picture = Varied();
    Indices first = Dither(picture);
    Dither(Flat({0.3, 0.6, 0.1}));  // nothing of another picture carries over
    Indices second(kPixelBytes, 0x11);
    ASSERT_TRUE(DitherToPalmColours(picture.data(), second.data()));
    EXPECT_EQ(first, second);
}

TEST(DitherToPalmColours, MixesAFlatColourToItsMean)
{
    // Colours between palette entries: a mid grey, a skin tone, a dark blue,
    // a pale yellow, a dark saturated green. Every 10 x 10 block's mean must
    // be nearer the colour than the nearest single palette colour is, and the
    // mean over the whole inside (away from the edges) near it.
    const Linear3 colours[] = {
        {0.18, 0.18, 0.18}, {0.80, 0.45, 0.30}, {0.01, 0.02, 0.10}, {0.90, 0.85, 0.40}, {0.005, 0.07, 0.01},
    };
    for (const Linear3& colour : colours) {
        SCOPED_TRACE(testing::Message() << "colour " << colour.red << " " << colour.green << " " << colour.blue);
        Indices indices = Dither(Flat(colour));
        double nearest = Distance(NearestSingleColour(colour), colour);
        double worstBlock = 0;
        for (int y = 10; y < kSide - 10; y += 10)
            for (int x = 10; x < kSide - 10; x += 10)
                worstBlock = std::fmax(worstBlock, Distance(MeanOver(indices, x, y, 10), colour));
        EXPECT_LT(worstBlock, nearest);
        EXPECT_LT(Distance(MeanOver(indices, 10, 10, kSide - 20), colour), 0.05 * nearest);
    }
}

// The mean of `channel` over each band of 16 rows or columns.
std::vector<double> BandMeans(const Indices& indices, bool alongColumns, int channel)
{
    std::vector<double> means;
    for (int band = 0; band < kSide / 16; ++band) {
        double sum = 0;
        for (int i = band * 16; i < band * 16 + 16; ++i)
            for (int j = 0; j < kSide; ++j) {
                Linear3 c = PaletteLinear(alongColumns ? indices[j * kSide + i] : indices[i * kSide + j]);
                sum += channel == 0 ? c.red : channel == 1 ? c.green : c.blue;
            }
        means.push_back(sum / (16.0 * kSide));
    }
    return means;
}

TEST(DitherToPalmColours, KeepsTheOrderOfAGradient)
{
    struct Row {
        const char* what;
        bool alongColumns;  // the colour changes from column to column
        int channel;        // the channel that rises
        Linear3 start, end;
    };
    const Row rows[] = {
        {"grey, left to right", true, 1, {0, 0, 0}, {1, 1, 1}},
        {"dark grey, top to bottom", false, 1, {0.002, 0.002, 0.002}, {0.05, 0.05, 0.05}},
        {"red on dark blue, left to right", true, 0, {0.0, 0.02, 0.2}, {1.0, 0.02, 0.2}},
        {"blue, top to bottom", false, 2, {0.7, 0.6, 0.3}, {0.7, 0.6, 0.9}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Picture picture(kFittedPixels);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                double t = (row.alongColumns ? x : y) / (kSide - 1.0);
                picture[y * kSide + x] = AsFloat({row.start.red + t * (row.end.red - row.start.red),
                                                  row.start.green + t * (row.end.green - row.start.green),
                                                  row.start.blue + t * (row.end.blue - row.start.blue)});
            }
        std::vector<double> means = BandMeans(Dither(picture), row.alongColumns, row.channel);
        for (size_t band = 1; band < means.size(); ++band)
            EXPECT_GT(means[band], means[band - 1]) << "band " << band;
    }
}

TEST(DitherToPalmColours, DoesNotSmearASaturatedColourAcrossAnEdge)
{
    // Half the picture a saturated colour that only a mix of distant palette
    // colours makes, half a palette colour; the edge vertical or horizontal,
    // the saturated half first or second. A few pixels from the edge the
    // palette colour's half must be that colour alone.
    struct Row {
        Linear3 saturated;
        int entry;
        bool vertical;
        bool saturatedFirst;
    };
    const Row rows[] = {
        {{0.9, 0.0, 0.55}, 0, true, true},    {{0.9, 0.0, 0.55}, 0, false, true},
        {{0.0, 0.0, 0.12}, 210, true, false}, {{0.0, 0.0, 0.12}, 210, false, false},
        {{0.02, 0.9, 0.0}, 222, true, true},  {{0.02, 0.9, 0.0}, 95, false, false},
    };
    const int kMargin = 4;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "entry " << row.entry << (row.vertical ? ", vertical" : ", horizontal")
                                        << (row.saturatedFirst ? ", saturated first" : ", saturated second"));
        Picture picture(kFittedPixels);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                bool first = (row.vertical ? x : y) < kSide / 2;
                picture[y * kSide + x] = AsFloat(first == row.saturatedFirst ? row.saturated : PaletteLinear(row.entry));
            }
        Indices indices = Dither(picture);
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                int across = row.vertical ? x : y;
                bool paletteSide = row.saturatedFirst ? across >= kSide / 2 + kMargin : across < kSide / 2 - kMargin;
                if (paletteSide && indices[y * kSide + x] != row.entry) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(DitherToPalmColours, SaysWhenMemoryRanOut)
{
    // Fails each of the dither's allocations in turn. malloc is called
    // through a volatile pointer so that the compiler keeps the call: it
    // shows whether the failure was used up inside the dither.
    void* (*volatile allocate)(size_t) = std::malloc;
    Picture picture = Varied();
    Indices indices(kPixelBytes);
    int failed = 0;
    for (int successes = 0; successes < 100; ++successes) {
        FailAllocationAfter(successes);
        bool done = DitherToPalmColours(picture.data(), indices.data());
        void* probe = allocate(1);
        FailAllocationAfter(-1);
        if (probe == nullptr) {
            // The dither made fewer allocations than this: it must have finished.
            EXPECT_TRUE(done);
            break;
        }
        std::free(probe);
        EXPECT_FALSE(done) << "allocation " << successes << " failed, yet the dither said it was done";
        ++failed;
    }
    EXPECT_GT(failed, 0) << "the dither allocates nothing, so no failure was tried";
    EXPECT_EQ(Dither(picture), Dither(Varied()));  // and it works again afterwards
}

}  // namespace
