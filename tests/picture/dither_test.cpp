// DitherToPalmColours on small pictures made here. The palette's colours and
// the blur are worked out in the test from the palette's definition, not
// taken from the dither's own tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "palette_mapping.h"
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

// sRGB-encoded 0 … 1 to linear light.
double LinearFromEncoded(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double LinearFromByte(int byte) { return LinearFromEncoded(byte / 255.0); }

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

// CIELAB (D65) of a linear-light colour.
Linear3 Lab(Linear3 c)
{
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    double x = 0.4124564 * c.red + 0.3575761 * c.green + 0.1804375 * c.blue;
    double y = 0.2126729 * c.red + 0.7151522 * c.green + 0.0721750 * c.blue;
    double z = 0.0193339 * c.red + 0.1191920 * c.green + 0.9503041 * c.blue;
    double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

using Colours = std::vector<Linear3>;

Colours ColoursOf(const Indices& indices)
{
    Colours colours(kFittedPixels);
    for (int i = 0; i < kFittedPixels; ++i) colours[i] = PaletteLinear(indices[i]);
    return colours;
}

Colours ColoursOf(const Picture& picture)
{
    Colours colours(kFittedPixels);
    for (int i = 0; i < kFittedPixels; ++i) colours[i] = {picture[i].red, picture[i].green, picture[i].blue};
    return colours;
}

// The picture as the eye sees it from a little way off: each pixel the
// colours around it in linear light, weighted by a Gaussian of sigma 1 pixel
// (the weights past the picture's edges left out), one direction at a time.
Colours Blurred(const Colours& colours)
{
    double kernel[9];
    for (int k = -4; k <= 4; ++k) kernel[k + 4] = std::exp(-k * k / 2.0);
    Colours blurred = colours;
    for (int pass = 0; pass < 2; ++pass) {
        Colours from = blurred;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                Linear3 sum{0, 0, 0};
                double weights = 0;
                for (int k = -4; k <= 4; ++k) {
                    int px = pass == 0 ? x + k : x, py = pass == 0 ? y : y + k;
                    if (px < 0 || py < 0 || px >= kSide || py >= kSide) continue;
                    const Linear3& c = from[py * kSide + px];
                    sum.red += kernel[k + 4] * c.red;
                    sum.green += kernel[k + 4] * c.green;
                    sum.blue += kernel[k + 4] * c.blue;
                    weights += kernel[k + 4];
                }
                blurred[y * kSide + x] = {sum.red / weights, sum.green / weights, sum.blue / weights};
            }
    }
    return blurred;
}

struct Area {
    int left, top, right, bottom;  // right and bottom not included
};

// The mean Delta E*ab between the two pictures seen blurred, over `area`.
double BlurredDeltaE(const Colours& a, const Colours& b, Area area)
{
    Colours blurredA = Blurred(a), blurredB = Blurred(b);
    double sum = 0;
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x, ++count)
            sum += Distance(Lab(blurredA[y * kSide + x]), Lab(blurredB[y * kSide + x]));
    return sum / count;
}

// The inside of the picture, `margin` pixels from its edges left out.
Area Inside(int margin) { return {margin, margin, kSide - margin, kSide - margin}; }

// Each pixel the palette colour nearest to it in CIELAB: the best without a mix.
Colours NearestInLab(const Picture& picture)
{
    Linear3 paletteLab[230];
    for (int j = 0; j < 230; ++j) paletteLab[j] = Lab(PaletteLinear(j));
    Colours nearest(kFittedPixels);
    for (int i = 0; i < kFittedPixels; ++i) {
        Linear3 lab = Lab({picture[i].red, picture[i].green, picture[i].blue});
        double best = 1e9;
        for (int j = 0; j < 230; ++j) {
            double d = Distance(paletteLab[j], lab);
            if (d < best) {
                best = d;
                nearest[i] = PaletteLinear(j);
            }
        }
    }
    return nearest;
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
    // a pale yellow, dark saturated greens, a dark brown. Every 10 x 10
    // block's mean must be nearer the colour than the nearest single palette
    // colour is, the mean over the whole inside (away from the edges) within
    // 1 Delta E*ab of it, and the picture seen blurred well nearer it than the
    // palette colour nearest in CIELAB (a mix of far-apart colours can
    // average right and still look like coloured noise). The mean may stay a
    // little off: a pixel is changed only when that lowers the error seen
    // blurred, and a change of one palette step at one pixel costs more than
    // an offset of about a twentieth of that step over the whole area gains
    // (half a Delta E*ab in the darkest greens, where a step is 11).
    const Linear3 colours[] = {
        {0.18, 0.18, 0.18}, {0.80, 0.45, 0.30},    {0.01, 0.02, 0.10}, {0.90, 0.85, 0.40},
        {0.005, 0.07, 0.01}, {0.004, 0.033, 0.004}, {0.17, 0.05, 0.02},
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
        EXPECT_LT(Distance(Lab(MeanOver(indices, 10, 10, kSide - 20)), Lab(colour)), 1.0);

        Picture picture = Flat(colour);
        EXPECT_LT(BlurredDeltaE(ColoursOf(indices), ColoursOf(picture), Inside(10)),
                  0.5 * BlurredDeltaE(NearestInLab(picture), ColoursOf(picture), Inside(10)));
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
        {"brown to skin, left to right", true, 1, {0.171, 0.051, 0.019}, {0.955, 0.694, 0.521}},
        {"dark green to yellow-green, top to bottom", false, 0, {0.004, 0.033, 0.004}, {0.448, 0.694, 0.051}},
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
        Indices indices = Dither(picture);
        std::vector<double> means = BandMeans(indices, row.alongColumns, row.channel);
        for (size_t band = 1; band < means.size(); ++band)
            EXPECT_GT(means[band], means[band - 1]) << "band " << band;
        // Seen blurred, nearer the gradient than the nearest colours alone:
        // no stretch of coloured noise, no flat bands.
        EXPECT_LT(BlurredDeltaE(ColoursOf(indices), ColoursOf(picture), Inside(4)),
                  0.5 * BlurredDeltaE(NearestInLab(picture), ColoursOf(picture), Inside(4)));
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

TEST(DitherToPalmColours, KeepsTheErrorOfOneAreaOutOfTheNext)
{
    // Gradients drawn in sRGB, in bands one above the other. Away from the
    // edges between them, each band seen blurred must stay well nearer its
    // gradient than the nearest colours alone: the error left over from one
    // band must not set off a run of far-apart colours in the next. Whether
    // such a run starts can hang on the last bit of a colour, so each
    // picture is tried as computed and as 16- and 8-bit files would hold it.
    struct Gradient {
        double from[3], to[3];  // sRGB-encoded
    };
    const Gradient grey{{0, 0, 0}, {1, 1, 1}}, sky{{0.10, 0.20, 0.45}, {0.70, 0.85, 0.98}},
        skin{{0.45, 0.25, 0.15}, {0.98, 0.85, 0.75}}, foliage{{0.05, 0.20, 0.05}, {0.70, 0.85, 0.25}};
    struct Row {
        const char* what;
        int bands;
        Gradient gradients[4];  // from the top
    };
    const Row rows[] = {
        {"grey, sky, skin, foliage", 4, {grey, sky, skin, foliage}},
        {"sky over skin", 2, {sky, skin}},
        {"foliage over sky", 2, {foliage, sky}},
    };
    const int kMargin = 4;
    for (const Row& row : rows)
        for (double levels : {0.0, 65535.0, 255.0}) {
        SCOPED_TRACE(testing::Message() << row.what << ", levels " << levels);
        const int bandHeight = kSide / row.bands;
        Picture picture(kFittedPixels);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const Gradient& g = row.gradients[y / bandHeight];
                double t = x / (kSide - 1.0), c[3];
                for (int i = 0; i < 3; ++i) {
                    double encoded = g.from[i] + t * (g.to[i] - g.from[i]);
                    if (levels > 0) encoded = std::round(encoded * levels) / levels;
                    c[i] = LinearFromEncoded(encoded);
                }
                picture[y * kSide + x] = AsFloat({c[0], c[1], c[2]});
            }
        Colours dithered = ColoursOf(Dither(picture)), nearest = NearestInLab(picture), wanted = ColoursOf(picture);
        for (int band = 0; band < row.bands; ++band) {
            Area inside{0, band * bandHeight + kMargin, kSide, (band + 1) * bandHeight - kMargin};
            EXPECT_LT(BlurredDeltaE(dithered, wanted, inside), 0.5 * BlurredDeltaE(nearest, wanted, inside))
                << "band " << band;
        }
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
