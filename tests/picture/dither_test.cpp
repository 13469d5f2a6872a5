// DitherToPalmColours and DitherBitmapColours on small pictures made here.
// The palette's colours, CIELAB and the blur are worked out here from their
// definitions (tests/reference_palette.h, the CIE formulas), never taken from
// the dither's own tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "log_capture.h"
#include "palette_mapping.h"
#include "reference_palette.h"

namespace {

const int kSide = kBitmapWidth;
static_assert(kBitmapWidth == kBitmapHeight && kRowBytes == kBitmapWidth, "the tests take a square, unpadded bitmap");
const int kEntries = 230;  // the dither may use 0–229

using Picture = std::vector<LinearColour>;
using Indices = std::vector<uint8_t>;

struct Linear3 {
    double red, green, blue;
};

double LinearFromEncoded(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

Linear3 PaletteLinear(int index)
{
    ReferenceColour c = ReferencePaletteEntry(index);
    return {LinearFromEncoded(c.red / 255.0), LinearFromEncoded(c.green / 255.0), LinearFromEncoded(c.blue / 255.0)};
}

LinearColour AsFloat(Linear3 c) { return {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue)}; }

Picture Flat(Linear3 colour) { return Picture(kFittedPixels, AsFloat(colour)); }

Indices Dither(const Picture& picture)
{
    Indices indices(kPixelBytes, 0xEE);  // not an index the dither may give
    EXPECT_TRUE(DitherToPalmColours(picture.data(), indices.data()));
    return indices;
}

// CIELAB (D65) of a linear-light colour, and the Delta E*ab between two.
Linear3 Lab(Linear3 c)
{
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    double x = 0.4124564 * c.red + 0.3575761 * c.green + 0.1804375 * c.blue;
    double y = 0.2126729 * c.red + 0.7151522 * c.green + 0.0721750 * c.blue;
    double z = 0.0193339 * c.red + 0.1191920 * c.green + 0.9503041 * c.blue;
    double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double DeltaE(Linear3 a, Linear3 b)
{
    Linear3 p = Lab(a), q = Lab(b);
    return std::sqrt((p.red - q.red) * (p.red - q.red) + (p.green - q.green) * (p.green - q.green) +
                     (p.blue - q.blue) * (p.blue - q.blue));
}

// The mean colour in linear light of the pixels (x, y) with x0 <= x < x1 and
// y0 <= y < y1.
Linear3 MeanOver(const Indices& indices, int x0, int y0, int x1, int y1)
{
    Linear3 sum{0, 0, 0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Linear3 c = PaletteLinear(indices[y * kSide + x]);
            sum.red += c.red;
            sum.green += c.green;
            sum.blue += c.blue;
        }
    double n = static_cast<double>(x1 - x0) * (y1 - y0);
    return {sum.red / n, sum.green / n, sum.blue / n};
}

// The single palette colour nearest in CIELAB: the best without a mix.
Linear3 NearestInLab(Linear3 colour)
{
    Linear3 best = PaletteLinear(0);
    for (int i = 1; i < kEntries; ++i)
        if (DeltaE(PaletteLinear(i), colour) < DeltaE(best, colour)) best = PaletteLinear(i);
    return best;
}

// A small fixed pseudo-random sequence, so that every run sees the same picture.
struct Random {
    uint32_t state;
};

double NextUniform(Random* random)
{
    random->state = random->state * 1664525u + 1013904223u;
    return (random->state >> 8) / 16777216.0;
}

// Random colours, a block of black and a strip of white.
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
    // Black is entry 215 and again 230–255; light beyond 0 … 1 is what a
    // resampling filter's overshoot gives.
    const Picture pictures[] = {Varied(), Flat({0, 0, 0}), Flat({0.001, 0.0005, 0.002}), Flat({1.2, -0.1, 0.5})};
    for (const Picture& picture : pictures) {
        Indices indices = Dither(picture);
        for (int i = 0; i < kPixelBytes; ++i) ASSERT_LT(indices[i], kEntries) << "pixel " << i;
    }
}

TEST(DitherToPalmColours, GivesTheSameIndicesEveryTime)
{
    // Twice, another picture between, and the picture copied to another
    // place in memory: nothing of an earlier run and nothing of where the
    // picture lies may count.
    Picture picture = Varied();
    Indices first = Dither(picture);
    Dither(Flat({0.3, 0.6, 0.1}));
    std::vector<LinearColour> copy(kFittedPixels + 7);
    std::memcpy(copy.data() + 7, picture.data(), sizeof(LinearColour) * kFittedPixels);
    Indices second(kPixelBytes, 0x11);
    ASSERT_TRUE(DitherToPalmColours(copy.data() + 7, second.data()));
    EXPECT_EQ(first, second);
}

TEST(DitherToPalmColours, KeepsAPictureMadeOfPaletteColours)
{
    // 16 blocks of 40 x 40 pixels, each one entry (white, black, the
    // primaries, greys, the entries after the cube, middle cube colours) and
    // a marked pixel in the top left corner, so that a flip or a
    // transposition shows: nothing to mix, so nothing may change.
    const int entries[16] = {0, 215, 125, 210, 95, 216, 225, 226, 227, 228, 229, 224, 43, 150, 107, 108};
    Indices want(kPixelBytes);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) want[y * kSide + x] = static_cast<uint8_t>(entries[(y / 40) * 4 + x / 40]);
    want[0] = 125;
    Picture picture(kFittedPixels);
    for (int i = 0; i < kFittedPixels; ++i) picture[i] = AsFloat(PaletteLinear(want[i]));
    EXPECT_EQ(Dither(picture), want);
}

// Seen from a little way off: each pixel's colour in linear light averaged
// with its neighbours' by a Gaussian of sigma 2 pixels (taps to 6), one
// direction at a time, the picture mirrored at its edges as the measures
// of picture quality mirror it (… c b a | a b c …).
std::vector<Linear3> Blurred(const std::vector<Linear3>& colours)
{
    double kernel[13], sum = 0;
    for (int k = -6; k <= 6; ++k) sum += kernel[k + 6] = std::exp(-k * k / 8.0);
    std::vector<Linear3> blurred = colours;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Linear3> from = blurred;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                Linear3 total{0, 0, 0};
                for (int k = -6; k <= 6; ++k) {
                    int px = pass == 0 ? x + k : x, py = pass == 0 ? y : y + k;
                    px = px < 0 ? -1 - px : px >= kSide ? 2 * kSide - 1 - px : px;
                    py = py < 0 ? -1 - py : py >= kSide ? 2 * kSide - 1 - py : py;
                    const Linear3& c = from[py * kSide + px];
                    total.red += kernel[k + 6] * c.red;
                    total.green += kernel[k + 6] * c.green;
                    total.blue += kernel[k + 6] * c.blue;
                }
                blurred[y * kSide + x] = {total.red / sum, total.green / sum, total.blue / sum};
            }
    }
    return blurred;
}

std::vector<Linear3> ColoursOf(const Indices& indices)
{
    std::vector<Linear3> colours(kFittedPixels);
    for (int i = 0; i < kFittedPixels; ++i) colours[i] = PaletteLinear(indices[i]);
    return colours;
}

TEST(DitherToPalmColours, MixesAFlatColourToItsMean)
{
    // Colours between the palette's: a mid grey, a skin tone, a dark blue, a
    // pale yellow, two dark saturated greens, a dark brown, a grey next to
    // black. The mix must average to the colour (its mean within 1 Delta
    // E*ab, the outer 4 pixels' along each edge within 1.5), and seen
    // blurred be near it everywhere: at most half as far as the one palette
    // colour nearest it, or 1 Delta E*ab where that is near already (the
    // grey, whose nearest grey is 0.5 off).
    const Linear3 colours[] = {
        {0.18, 0.18, 0.18},  {0.80, 0.45, 0.30},    {0.01, 0.02, 0.10}, {0.90, 0.85, 0.40},
        {0.005, 0.07, 0.01}, {0.004, 0.033, 0.004}, {0.17, 0.05, 0.02}, {0.002, 0.002, 0.002},
    };
    const int kStrip = 4;
    double edges = 0, inside = 0;
    for (const Linear3& colour : colours) {
        SCOPED_TRACE(testing::Message() << "colour " << colour.red << " " << colour.green << " " << colour.blue);
        Indices indices = Dither(Flat(colour));
        EXPECT_LT(DeltaE(MeanOver(indices, 0, 0, kSide, kSide), colour), 1.0);
        const Linear3 strips[4] = {MeanOver(indices, 0, 0, kSide, kStrip), MeanOver(indices, 0, kSide - kStrip, kSide, kSide),
                                   MeanOver(indices, 0, 0, kStrip, kSide), MeanOver(indices, kSide - kStrip, 0, kSide, kSide)};
        for (const Linear3& strip : strips) EXPECT_LT(DeltaE(strip, colour), 1.5) << "along an edge";
        std::vector<Linear3> seen = Blurred(ColoursOf(indices));
        double worst = 0, worstAtEdges = 0, worstInside = 0;
        for (int i = 0; i < kFittedPixels; ++i) {
            const int x = i % kSide, y = i / kSide;
            const bool atEdge = x < kStrip || y < kStrip || x >= kSide - kStrip || y >= kSide - kStrip;
            const double off = DeltaE(seen[i], colour);
            worst = std::fmax(worst, off);
            (atEdge ? worstAtEdges : worstInside) = std::fmax(atEdge ? worstAtEdges : worstInside, off);
        }
        EXPECT_LT(worst, std::fmax(0.5 * DeltaE(NearestInLab(colour), colour), 1.0));
        edges += worstAtEdges;
        inside += worstInside;
    }
    // The edges, where the filters fold back, mixed as well as the inside:
    // their worst blurred errors, summed over the colours, within 1.4 times
    // the inside's (the same within 1.15 here; 1.7 or more when the mirror
    // is lost or off by a pixel).
    EXPECT_LT(edges, 1.4 * inside);
}

TEST(DitherToPalmColours, GivesAFlatColourOnlyColoursNearIt)
{
    // A flat colour is mixed from the palette colours around it: a pixel far
    // from it in hue or chroma is a speck of confetti, which the eye sees
    // when the picture is enlarged even where a blurred measure forgives it.
    // Grey rock, skin, a sky, a slate blue, an olive and a dark green: every
    // pixel, the edges' too, within 45 in a*b* of the colour (the mix needs
    // up to some 40; confetti lies 55 to 95 away).
    const Linear3 colours[] = {{0.20, 0.19, 0.17}, {0.80, 0.45, 0.30}, {0.25, 0.45, 0.80},
                               {0.06, 0.09, 0.13}, {0.10, 0.12, 0.03}, {0.005, 0.07, 0.01}};
    for (const Linear3& colour : colours) {
        SCOPED_TRACE(testing::Message() << "colour " << colour.red << " " << colour.green << " " << colour.blue);
        const Linear3 want = Lab(colour);
        Indices indices = Dither(Flat(colour));
        double farthest = 0;
        for (uint8_t index : indices) {
            const Linear3 lab = Lab(PaletteLinear(index));
            farthest = std::fmax(farthest, std::hypot(lab.green - want.green, lab.blue - want.blue));
        }
        EXPECT_LT(farthest, 45.0);
    }
}

TEST(DitherToPalmColours, KeepsTheOrderOfARamp)
{
    // The mean of the rising channel over bands of 16 rows or columns must
    // rise from band to band.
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
        double last = -1;
        for (int band = 0; band < kSide / 16; ++band) {
            int from = band * 16, to = from + 16;
            Linear3 mean = row.alongColumns ? MeanOver(indices, from, 0, to, kSide) : MeanOver(indices, 0, from, kSide, to);
            double v = row.channel == 0 ? mean.red : row.channel == 1 ? mean.green : mean.blue;
            EXPECT_GT(v, last) << "band " << band;
            last = v;
        }
    }
}

TEST(DitherToPalmColours, KeepsAGreyRampGrey)
{
    // A grey ramp has sixteen palette greys to be mixed from: colour mixed
    // into it is noise. A few coloured pixels may go where a colour pair
    // sits nearer a grey's lightness than any grey does.
    Picture picture(kFittedPixels);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float v = static_cast<float>(LinearFromEncoded(x / (kSide - 1.0)));
            picture[y * kSide + x] = {v, v, v};
        }
    Indices indices = Dither(picture);
    int coloured = 0;
    for (uint8_t index : indices) {
        ReferenceColour c = ReferencePaletteEntry(index);
        coloured += c.red != c.green || c.green != c.blue;
    }
    EXPECT_LT(coloured, kFittedPixels / 50);
}

TEST(DitherToPalmColours, TakesLightBeyondTheRangeAsItsEnds)
{
    // A resampling filter overshoots at edges: lighter than white is white,
    // darker than black black (not its hue matched by coloured pixels).
    EXPECT_EQ(Dither(Flat({1.05, 1.02, 1.1})), Indices(kPixelBytes, 0));
    EXPECT_EQ(Dither(Flat({-0.02, -0.01, 0.0})), Indices(kPixelBytes, 215));
}

TEST(DitherToPalmColours, KeepsAPaletteColourBesideASaturatedOne)
{
    // Half the picture a saturated colour that only a mix of distant palette
    // colours makes, half a palette colour; the edge down or across, the
    // saturated half first or second. The eye's widest filter here reaches
    // some 18 pixels, and so may the mix's correction of the saturated side;
    // past that the palette colour's side must be that colour alone.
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
    const int kReach = 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "entry " << row.entry << (row.vertical ? ", down" : ", across")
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
                bool far = row.saturatedFirst ? across >= kSide / 2 + kReach : across < kSide / 2 - kReach;
                if (far && indices[y * kSide + x] != row.entry) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(DitherToPalmColours, KeepsThinDarkLinesDark)
{
    // Lines one pixel wide, dark blue, across a light brown ramp, along the
    // rows and the diagonals: the eye blurs them, so a mix could trade their
    // darkness for darker pixels around them, and a search that spread the
    // error too far would wash them out. Their own pixels must stay far
    // darker than the ground (lightness under 30, where the line's is 9.5
    // and the ground's 70 to 90).
    Picture picture(kFittedPixels);
    std::vector<bool> onLine(kFittedPixels);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float t = x / (kSide - 1.0f);
            onLine[y * kSide + x] = y % 12 == 0 || (x + 2 * y) % 29 == 0;
            picture[y * kSide + x] = onLine[y * kSide + x] ? LinearColour{0.01f, 0.012f, 0.04f}
                                                           : LinearColour{0.5f + 0.4f * t, 0.4f + 0.35f * t, 0.15f + 0.2f * t};
        }
    Indices indices = Dither(picture);
    Linear3 sum{0, 0, 0};
    int count = 0;
    for (int i = 0; i < kFittedPixels; ++i)
        if (onLine[i]) {
            Linear3 c = PaletteLinear(indices[i]);
            sum.red += c.red;
            sum.green += c.green;
            sum.blue += c.blue;
            ++count;
        }
    EXPECT_LT(Lab({sum.red / count, sum.green / count, sum.blue / count}).red, 30);
}

// What a watched dither checks: for every 997th change, and every change
// of a pixel within 2 of an edge (the filters fold back there), the change
// of error the search predicted against the error worked out from scratch
// before and after it.
struct ChangeCheck {
    const Picture* picture;
    int changes = 0, checked = 0, checkedAtEdges = 0;
    double worstMiss = 0;  // |predicted - measured| / (1 + |measured|)
};

bool NearAnEdge(int pixel)
{
    const int x = pixel % kSide, y = pixel / kSide;
    return x < 2 || y < 2 || x >= kSide - 2 || y >= kSide - 2;
}

void CheckChange(void* context, const uint8_t indices[kPixelBytes], const DitherChange& change)
{
    ChangeCheck* check = static_cast<ChangeCheck*>(context);
    const bool atEdge = NearAnEdge(change.pixel) || (change.other >= 0 && NearAnEdge(change.other));
    if (check->changes++ % 997 != 0 && !(atEdge && check->checkedAtEdges < 40)) return;
    Indices before(indices, indices + kPixelBytes);
    before[change.pixel] = change.from;
    if (change.other >= 0) before[change.other] = change.to;
    double errorBefore = 0, errorAfter = 0;
    ASSERT_TRUE(DitherError(check->picture->data(), before.data(), &errorBefore));
    ASSERT_TRUE(DitherError(check->picture->data(), indices, &errorAfter));
    const double measured = errorAfter - errorBefore;
    check->worstMiss = std::fmax(check->worstMiss, std::fabs(change.predicted - measured) / (1 + std::fabs(measured)));
    ++check->checked;
    check->checkedAtEdges += atEdge;
}

TEST(DitherToPalmColours, KeepsTheErrorItPredicts)
{
    // The search keeps its error in fields it changes a little at a time,
    // and predicts each change's gain from them: both must agree with the
    // error worked out from scratch, the edges' changes as well as the
    // rest's, for recolourings and swaps alike.
    const Picture picture = Varied();
    ChangeCheck check;
    check.picture = &picture;
    Indices indices(kPixelBytes);
    DitherRecord record;
    ASSERT_TRUE(DitherWatched(picture.data(), indices.data(), CheckChange, &check, &record));
    EXPECT_GT(check.checked, 60);
    EXPECT_GE(check.checkedAtEdges, 40);
    EXPECT_LT(check.worstMiss, 1e-3);
    double recomputed = 0;
    ASSERT_TRUE(DitherError(picture.data(), indices.data(), &recomputed));
    EXPECT_NEAR(record.keptError, recomputed, 1e-6 * recomputed);
    EXPECT_LT(recomputed, 0.6 * record.startError);  // and the search did lower it
    EXPECT_EQ(indices, Dither(picture));              // watching changes nothing
}

TEST(DitherToPalmColours, WeighsAPictureAsItsMirrorImages)
{
    // The eye models' filters are symmetric and the edges mirrored, so the
    // error of a picture of indices is that of the picture flipped left to
    // right, or top to bottom, or turned about its diagonal, with its
    // indices: a filter, a weight or a share of one taken to the wrong side
    // breaks that.
    const Picture picture = Varied();
    const Indices indices = Dither(picture);
    double error = 0;
    ASSERT_TRUE(DitherError(picture.data(), indices.data(), &error));
    const char* ways[] = {"left to right", "top to bottom", "about the diagonal"};
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(ways[way]);
        Picture turned(kFittedPixels);
        Indices turnedIndices(kPixelBytes);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int from = way == 0 ? y * kSide + (kSide - 1 - x) : way == 1 ? (kSide - 1 - y) * kSide + x : x * kSide + y;
                turned[y * kSide + x] = picture[from];
                turnedIndices[y * kSide + x] = indices[from];
            }
        double turnedError = 0;
        ASSERT_TRUE(DitherError(turned.data(), turnedIndices.data(), &turnedError));
        EXPECT_NEAR(turnedError, error, 1e-6 * error);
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

// A bitmap of the exact conversion: a source palette (stored blue, green,
// red) and its pixels.
struct Bitmap {
    BitmapPaletteEntry palette[kPaletteSize];
    Indices pixels;
};

TEST(DitherBitmapColours, DithersTheColoursTheBitmapsPaletteGives)
{
    // Stripes of four source entries: pure red (a blue-red swap would show),
    // a dark teal, a mid grey and an orange. The result must be the dither of
    // the picture those colours make.
    Bitmap bitmap;
    std::memset(bitmap.palette, 0, sizeof bitmap.palette);
    const uint8_t rgb[4][3] = {{255, 0, 0}, {20, 90, 100}, {128, 128, 128}, {240, 150, 30}};
    for (int i = 0; i < 4; ++i) bitmap.palette[i + 1] = BitmapPaletteEntry{rgb[i][2], rgb[i][1], rgb[i][0], 0};
    bitmap.pixels.resize(kPixelBytes);
    Picture picture(kFittedPixels);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            int stripe = (x / 40 + y / 80) % 4;
            bitmap.pixels[y * kSide + x] = static_cast<uint8_t>(stripe + 1);
            // In linear light as the picture path takes bytes there.
            picture[y * kSide + x] = {LinearFromSrgb(rgb[stripe][0] / 255.0f), LinearFromSrgb(rgb[stripe][1] / 255.0f),
                                      LinearFromSrgb(rgb[stripe][2] / 255.0f)};
        }
    ASSERT_TRUE(DitherBitmapColours(bitmap.palette, bitmap.pixels.data()));
    EXPECT_EQ(bitmap.pixels, Dither(picture));
}

TEST(DitherBitmapColours, KeepsABitmapOfPalmColours)
{
    // A bitmap whose source palette is the Palm palette itself, in another
    // order: every pixel comes out as the Palm entry of its colour.
    Bitmap bitmap;
    for (int i = 0; i < kPaletteSize; ++i) {
        ReferenceColour c = ReferencePaletteEntry((i * 7 + 3) % kEntries);
        bitmap.palette[i] = BitmapPaletteEntry{static_cast<uint8_t>(c.blue), static_cast<uint8_t>(c.green),
                                               static_cast<uint8_t>(c.red), 0};
    }
    bitmap.pixels.resize(kPixelBytes);
    Indices want(kPixelBytes);
    for (int i = 0; i < kPixelBytes; ++i) {
        int source = (i / 40 % 4) * 60 + (i / (40 * kSide)) * 13;  // blocks of 40 x 40, sixteen entries
        bitmap.pixels[i] = static_cast<uint8_t>(source);
        want[i] = static_cast<uint8_t>((source * 7 + 3) % kEntries);
    }
    ASSERT_TRUE(DitherBitmapColours(bitmap.palette, bitmap.pixels.data()));
    EXPECT_EQ(bitmap.pixels, want);
}

}  // namespace
