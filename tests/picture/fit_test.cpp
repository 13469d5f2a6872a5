// Fitting a decoded picture onto 160 x 160 in linear light: the square it
// takes, the filter's averaging, the background, the orientation, the JPEG
// scale and the colour profile.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "palette_mapping.h"
#include "fit.h"
#include "log_capture.h"
#include "palette.h"
#include "reference_palette.h"
#include "sample_picture.h"
#include "linear_colour.h"

namespace {

const uint8_t kWhite[3] = {255, 255, 255};
const uint8_t kBlue[3] = {0, 0, 255};
const uint8_t kBlack[3] = {0, 0, 0};

std::vector<LinearColour> Fit(const DecodedPicture& picture, FitMode fit, const uint8_t background[3] = kWhite)
{
    std::vector<LinearColour> fitted(kFittedPixels);
    EXPECT_TRUE(FitPicture(picture, nullptr, fit, kCentredSquare, background, fitted.data()));
    return fitted;
}

const LinearColour& At(const std::vector<LinearColour>& fitted, int x, int y) { return fitted[y * 160 + x]; }

float Linear(int byte) { return LinearFromSrgb(byte / 255.0f); }

// Red, green and blue of every pixel differ from their neighbours' and from
// each other, so a flip, a shift or a channel swap shows.
int Asymmetric(int x, int y, int k)
{
    switch (k) {
    case 0: return (x * 7 + y * 3) % 256;
    case 1: return (x * 13 + y * 5 + 17) % 256;
    case 2: return (255 - x + y * 11) % 256;
    default: return 255;
    }
}

TEST(FitPicture, TakesA160By160PicturePixelForPixel)
{
    struct Row {
        SampleLayout layout;
        FitMode fit;
    } rows[] = {{kSamplesRgb, kFitCrop}, {kSamplesRgb, kFitPad}, {kSamplesRgba, kFitCrop}};
    for (const Row& row : rows) {
        SamplePicture made;
        MakeSamplePicture(160, 160, row.layout, 8, Asymmetric, &made);
        std::vector<LinearColour> fitted = Fit(made.picture, row.fit);
        std::vector<uint8_t> indices(kPixelBytes);
        MapToNearestPalmColours(fitted.data(), indices.data());
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x) {
                const LinearColour& colour = At(fitted, x, y);
                ASSERT_FLOAT_EQ(colour.red, Linear(Asymmetric(x, y, 0))) << x << ", " << y;
                ASSERT_FLOAT_EQ(colour.green, Linear(Asymmetric(x, y, 1))) << x << ", " << y;
                ASSERT_FLOAT_EQ(colour.blue, Linear(Asymmetric(x, y, 2))) << x << ", " << y;
                // So --fit alone maps a 160 x 160 picture as the exact conversion would.
                ASSERT_EQ(indices[y * 160 + x],
                          ReferenceNearestIndex(Asymmetric(x, y, 0), Asymmetric(x, y, 1), Asymmetric(x, y, 2)));
            }
    }
}

// Black and white pixels side by side emit half the light: 0.5 in linear
// light (sRGB 188), where averaging the sRGB values would give 0.21 (128).
// (At the picture's edges the filter sees the edge pixel repeated, which
// tips the balance a little.)
TEST(FitPicture, ShrinksAFineCheckerboardToItsLinearLightMean)
{
    for (int side : {320, 640, 1000}) {
        SamplePicture made;
        MakeSamplePicture(side, side, kSamplesGrey, 8, [](int x, int y, int) { return (x + y) % 2 ? 255 : 0; }, &made);
        std::vector<LinearColour> fitted = Fit(made.picture, kFitCrop);
        for (int y = 3; y < 157; ++y)
            for (int x = 3; x < 157; ++x) {
                ASSERT_NEAR(At(fitted, x, y).red, 0.5f, 0.005f) << side << ": " << x << ", " << y;
                ASSERT_EQ(At(fitted, x, y).red, At(fitted, x, y).blue);
            }
        for (int i = 0; i < kFittedPixels; ++i) ASSERT_NEAR(fitted[i].red, 0.5f, 0.03f) << side << ": pixel " << i;
    }
}

// 161 columns: the centred square runs from 0.5 to 160.5, so the edge
// between columns 80 and 81 of the picture falls on the middle of output
// column 80. Rounded to whole pixels, it would fall on a boundary.
TEST(FitPicture, CropsTheContinuousCentreOfAnOddSizedPicture)
{
    for (bool acrossRows : {false, true}) {
        SamplePicture made;
        int width = acrossRows ? 160 : 161, height = acrossRows ? 161 : 160;
        MakeSamplePicture(width, height, kSamplesGrey, 8,
                          [=](int x, int y, int) { return (acrossRows ? y : x) >= 81 ? 255 : 0; }, &made);
        std::vector<LinearColour> fitted = Fit(made.picture, kFitCrop);
        for (int along = 0; along < 160; ++along)
            for (int i = 0; i < 160; ++i) {
                float value = acrossRows ? At(fitted, along, i).green : At(fitted, i, along).green;
                if (i <= 77) {
                    ASSERT_EQ(value, 0.0f) << i;
                } else if (i == 80) {
                    ASSERT_NEAR(value, 0.5f, 1e-4f) << "rows " << acrossRows;
                } else if (i >= 83) {
                    ASSERT_NEAR(value, 1.0f, 1e-5f) << i;
                }
            }
    }
}

// The picture scaled so that its longer side is 160, centred, with the
// background around it; rows and columns that the picture covers only in
// part mix with the background by how much it covers, and none of the
// background spills into the picture.
TEST(FitPicture, PadsTheWholePictureCentredOnTheBackground)
{
    struct Row {
        int width, height;
        bool bandsAreRows;
        double pictureBegin, pictureEnd;  // along the padded axis, in output pixels
    } rows[] = {
        {320, 160, true, 40, 120},    // 2 : 1, whole rows of background
        {160, 320, false, 40, 120},   // 1 : 2, whole columns
        {320, 150, true, 42.5, 117.5},  // 75 rows of picture, half rows at both ends
        {90, 300, false, 56, 104},    // 48 columns
    };
    for (const Row& row : rows) {
        SamplePicture made;
        MakeSamplePicture(row.width, row.height, kSamplesRgb, 8, [](int, int, int k) { return k == 0 ? 255 : 0; },
                          &made);
        std::vector<LinearColour> fitted = Fit(made.picture, kFitPad, kBlue);
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x) {
                int along = row.bandsAreRows ? y : x;
                double covered = std::fmin(along + 1, row.pictureEnd) - std::fmax(along, row.pictureBegin);
                float picture = static_cast<float>(covered < 0 ? 0 : covered);
                const LinearColour& colour = At(fitted, x, y);
                ASSERT_NEAR(colour.red, picture, 1e-5f) << row.width << " x " << row.height << " at " << x << ", " << y;
                ASSERT_NEAR(colour.blue, 1 - picture, 1e-5f) << row.width << " x " << row.height << " at " << x << ", " << y;
                ASSERT_EQ(colour.green, 0.0f);
            }
    }
}

TEST(FitPicture, CompositesTransparencyOntoTheBackgroundInLinearLight)
{
    const uint8_t background[3] = {0x10, 0x40, 0x80};
    struct Row {
        SampleLayout layout;
        int bits;
    } rows[] = {{kSamplesRgba, 8}, {kSamplesGreyAlpha, 8}, {kSamplesGreyAlpha, 16}};
    for (const Row& row : rows) {
        int full = row.bits == 16 ? 65535 : 255;
        int alphaSample = row.layout == kSamplesRgba ? 3 : 1;
        // Opacity grows along x; the colour is (200, 30, 90), or grey 200.
        auto value = [=](int x, int, int k) {
            if (k == alphaSample) return x * full / 159;
            int byte = k == 0 ? 200 : k == 1 ? 30 : 90;
            return row.bits == 16 ? byte * 257 : byte;
        };
        SamplePicture made;
        MakeSamplePicture(160, 160, row.layout, row.bits, value, &made);
        std::vector<LinearColour> fitted = Fit(made.picture, kFitCrop, background);
        for (int x = 0; x < 160; ++x) {
            float opacity = static_cast<float>(x * full / 159) / full;
            bool grey = row.layout == kSamplesGreyAlpha;
            float colour[3] = {Linear(200), Linear(grey ? 200 : 30), Linear(grey ? 200 : 90)};
            const LinearColour& got = At(fitted, x, 7);
            float channels[3] = {got.red, got.green, got.blue};
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(channels[c], opacity * colour[c] + (1 - opacity) * Linear(background[c]), 2e-6f)
                    << "bits " << row.bits << ", x " << x << ", channel " << c;
        }
    }
}

// Transparent pixels' colour stands for nothing: resampling must weigh each
// colour by its opacity, or the hidden red of the right half would tint the
// edge of the white left half.
TEST(FitPicture, HiddenColoursOfTransparentPixelsDoNotBleed)
{
    SamplePicture made;
    MakeSamplePicture(320, 320, kSamplesRgba, 8,
                      [](int x, int, int k) { return x < 160 ? 255 : k == 0 ? 255 : 0; }, &made);
    std::vector<LinearColour> fitted = Fit(made.picture, kFitCrop, kBlack);
    for (int x = 0; x < 160; ++x) {
        const LinearColour& colour = At(fitted, x, 80);
        ASSERT_NEAR(colour.red, colour.green, 1e-6f) << x;
        ASSERT_NEAR(colour.red, colour.blue, 1e-6f) << x;
    }
    EXPECT_NEAR(At(fitted, 70, 80).red, 1.0f, 1e-5f);
    EXPECT_NEAR(At(fitted, 90, 80).red, 0.0f, 1e-5f);
}

// Where the stored picture's top-left pixel (red) and the one right of it
// (green) are shown, for each EXIF orientation, from the standard's words:
// 6, "the 0th row is the visual right-hand side, the 0th column the visual
// top", is the picture turned a quarter clockwise.
TEST(FitPicture, ShowsEachOrientation)
{
    struct Row {
        int orientation;
        int redX, redY, greenX, greenY;
    } rows[] = {
        {1, 0, 0, 1, 0},       {2, 159, 0, 158, 0},   {3, 159, 159, 158, 159}, {4, 0, 159, 1, 159},
        {5, 0, 0, 0, 1},       {6, 159, 0, 159, 1},   {7, 159, 159, 159, 158}, {8, 0, 159, 0, 158},
    };
    auto marked = [](int x, int y, int k) {
        if (y == 0 && x == 0) return k == 0 ? 255 : 0;
        if (y == 0 && x == 1) return k == 1 ? 255 : 0;
        return 255;
    };
    for (const Row& row : rows) {
        SamplePicture made;
        MakeSamplePicture(160, 160, kSamplesRgb, 8, marked, &made);
        made.picture.orientation = row.orientation;
        std::vector<LinearColour> fitted = Fit(made.picture, kFitCrop);
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x) {
                bool red = x == row.redX && y == row.redY, green = x == row.greenX && y == row.greenY;
                const LinearColour& colour = At(fitted, x, y);
                ASSERT_EQ(colour.red, red || !green ? 1.0f : 0.0f) << "orientation " << row.orientation << " at " << x << ", " << y;
                ASSERT_EQ(colour.green, green || !red ? 1.0f : 0.0f) << "orientation " << row.orientation << " at " << x << ", " << y;
                ASSERT_EQ(colour.blue, red || green ? 0.0f : 1.0f) << "orientation " << row.orientation << " at " << x << ", " << y;
            }
    }
}

std::vector<LinearColour> FitSquare(const DecodedPicture& picture, const PictureSquare& square)
{
    std::vector<LinearColour> fitted(kFittedPixels);
    EXPECT_TRUE(FitPicture(picture, nullptr, kFitCrop, square, kWhite, fitted.data()));
    return fitted;
}

// The centred square given as a square is the centred square, to the bit.
TEST(FitPicture, TheCentredSquareGivenIsTheCentredSquare)
{
    struct Row {
        int width, height;
        PictureSquare square;
    } rows[] = {{300, 200, {50, 0, 200}}, {200, 300, {0, 50, 200}}, {160, 160, {0, 0, 160}}, {97, 61, {18, 0, 61}}};
    for (const Row& row : rows) {
        SamplePicture made;
        MakeSamplePicture(row.width, row.height, kSamplesRgb, 8, Asymmetric, &made);
        std::vector<LinearColour> centred = Fit(made.picture, kFitCrop), given = FitSquare(made.picture, row.square);
        EXPECT_EQ(memcmp(centred.data(), given.data(), sizeof(LinearColour) * kFittedPixels), 0)
            << row.width << " x " << row.height;
    }
}

// The stored column and row shown at (x, y) of a picture stored width ×
// height under each EXIF orientation, from the standard's words (as in
// ShowsEachOrientation above).
void StoredPixelShownAt(int orientation, int width, int height, int x, int y, int* column, int* row)
{
    switch (orientation) {
    case 2: *column = width - 1 - x, *row = y; break;
    case 3: *column = width - 1 - x, *row = height - 1 - y; break;
    case 4: *column = x, *row = height - 1 - y; break;
    case 5: *column = y, *row = x; break;
    case 6: *column = y, *row = height - 1 - x; break;
    case 7: *column = width - 1 - y, *row = height - 1 - x; break;
    case 8: *column = width - 1 - y, *row = x; break;
    default: *column = x, *row = y; break;
    }
}

// A square is given in the pixels of the picture shown upright: a picture
// stored turned, with its orientation, gives what the same picture stored
// upright gives for that square (to a rounding: the sums run in another
// order), shrunk and enlarged.
TEST(FitPicture, TakesTheSquareOfTheUprightPicture)
{
    const int kStoredWidth = 300, kStoredHeight = 200;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        bool turned = orientation >= 5;
        int width = turned ? kStoredHeight : kStoredWidth, height = turned ? kStoredWidth : kStoredHeight;
        SamplePicture stored, upright;
        MakeSamplePicture(kStoredWidth, kStoredHeight, kSamplesRgb, 8, Asymmetric, &stored);
        stored.picture.orientation = orientation;
        MakeSamplePicture(width, height, kSamplesRgb, 8, [&](int x, int y, int k) {
            int column, row;
            StoredPixelShownAt(orientation, kStoredWidth, kStoredHeight, x, y, &column, &row);
            return Asymmetric(column, row, k);
        }, &upright);
        for (PictureSquare square : {PictureSquare{37, 11, 150}, PictureSquare{3, 27, 101}, PictureSquare{5, 8, 190}}) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", square " << square.left << ","
                                            << square.top << "," << square.side);
            ASSERT_TRUE(SquareInside(stored.picture, square));
            std::vector<LinearColour> fromStored = FitSquare(stored.picture, square);
            std::vector<LinearColour> fromUpright = FitSquare(upright.picture, square);
            for (int i = 0; i < kFittedPixels; ++i) {
                ASSERT_NEAR(fromStored[i].red, fromUpright[i].red, 1e-5f) << "pixel " << i;
                ASSERT_NEAR(fromStored[i].green, fromUpright[i].green, 1e-5f) << "pixel " << i;
                ASSERT_NEAR(fromStored[i].blue, fromUpright[i].blue, 1e-5f) << "pixel " << i;
            }
        }
    }
}

TEST(FitPicture, KnowsWhichSquaresLieInsideTheUprightPicture)
{
    SamplePicture made;
    MakeSamplePicture(300, 200, kSamplesRgb, 8, Asymmetric, &made);
    struct Row {
        int orientation;
        PictureSquare square;
        bool inside;
    } rows[] = {
        {1, {100, 0, 200}, true},  {1, {101, 0, 200}, false}, {1, {0, 1, 200}, false}, {1, {0, 0, 201}, false},
        {6, {0, 100, 200}, true},  {6, {0, 101, 200}, false}, {6, {1, 0, 200}, false}, {1, kCentredSquare, true},
        {1, {0, 0, 0}, true},  // side 0 is the centred square
        {1, {2147483647, 0, 2147483647}, false},
    };
    for (const Row& row : rows) {
        made.picture.orientation = row.orientation;
        EXPECT_EQ(SquareInside(made.picture, row.square), row.inside)
            << row.orientation << ": " << row.square.left << "," << row.square.top << "," << row.square.side;
    }
}

// A landscape picture turned a quarter is shown upright: padded, its bands
// are columns.
TEST(FitPicture, PadsATurnedPictureAlongItsShownSides)
{
    SamplePicture made;
    MakeSamplePicture(320, 160, kSamplesRgb, 8, [](int, int, int k) { return k == 0 ? 255 : 0; }, &made);
    made.picture.orientation = 6;
    std::vector<LinearColour> fitted = Fit(made.picture, kFitPad, kBlue);
    for (int x = 0; x < 160; ++x) {
        bool picture = x >= 40 && x < 120;
        EXPECT_NEAR(At(fitted, x, 3).red, picture ? 1.0f : 0.0f, 1e-5f) << x;
        EXPECT_NEAR(At(fitted, x, 150).blue, picture ? 0.0f : 1.0f, 1e-5f) << x;
    }
}

// A 1280 x 1280 JPEG decoded at n/8 has 160n samples a side. Its edge at
// stored column 648 (or row 320 for the other axis) is the boundary between
// output pixels 80 and 81 (40 and 41) at every scale: the two pixels beside
// it mirror each other.
TEST(FitPicture, MapsJpegScaledSamplesToTheStoredPicture)
{
    for (int eighths : {8, 4, 2, 1}) {
        for (bool acrossRows : {false, true}) {
            int side = 160 * eighths, edge = (acrossRows ? 40 : 81) * eighths;
            SamplePicture made;
            MakeSamplePicture(side, side, kSamplesGrey, 8,
                              [=](int x, int y, int) { return (acrossRows ? y : x) >= edge ? 255 : 0; }, &made);
            made.picture.storedWidth = made.picture.storedHeight = 1280;
            made.picture.scaleEighths = eighths;
            std::vector<LinearColour> fitted = Fit(made.picture, kFitCrop);
            int before = acrossRows ? 39 : 80;
            auto along = [&](int i) { return acrossRows ? At(fitted, 100, i).red : At(fitted, i, 100).red; };
            EXPECT_LT(along(before - 1), 0.02f) << eighths << "/8";
            EXPECT_LT(along(before), 0.5f) << eighths << "/8";
            EXPECT_NEAR(along(before) + along(before + 1), 1.0f, 2e-3f) << eighths << "/8";
            EXPECT_GT(along(before + 2), 0.98f) << eighths << "/8";
        }
    }
}

// Every allocation the fitting makes can fail; it then says so and frees the
// rest (the sanitizers' leak check sees to that).
TEST(FitPicture, ReportsExhaustedMemory)
{
    SamplePicture made;
    MakeSamplePicture(400, 300, kSamplesRgb, 8, Asymmetric, &made);
    std::vector<LinearColour> fitted(kFittedPixels);
    int failures = 0;
    for (int successes = 0;; ++successes) {
        FailAllocationAfter(successes);
        bool fitOk = FitPicture(made.picture, nullptr, kFitCrop, kCentredSquare, kWhite, fitted.data());
        FailAllocationAfter(-1);
        if (fitOk) break;
        ++failures;
        ASSERT_LT(successes, 50) << "the fitting never succeeds";
    }
    EXPECT_GT(failures, 0);
}

}  // namespace
