// Colours as the file means them: an embedded ICC profile applied with Little
// CMS, checked against the profile's own arithmetic worked out here and
// against ImageMagick; profiles that do not fit ignored; CMYK without one.

#include <gtest/gtest.h>

#include <lcms2.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "colour_profile.h"
#include "fit.h"
#include "sample_picture.h"
#include "linear_colour.h"
#include "test_files.h"

namespace {

const uint8_t kWhite[3] = {255, 255, 255};

// The centred square through the picture's profile, opened as the picture
// path opens it.
bool FitThroughProfile(const DecodedPicture& picture, LinearColour* fitted)
{
    ColourProfile profile;
    ProfileOutcome opened = OpenColourProfile(picture, &profile);
    ProfileConversion conversion = ConversionOf(profile);
    bool fit = opened != kProfileOutOfMemory &&
               FitPicture(picture, opened == kProfileOpened ? &conversion : nullptr, kFitCrop, kCentredSquare, kWhite,
                          fitted);
    CloseColourProfile(&profile);
    return fit;
}

struct Chromaticities {
    double x[4], y[4];  // red, green, blue, white
};
const Chromaticities kSrgb = {{0.64, 0.30, 0.15, 0.3127}, {0.33, 0.60, 0.06, 0.3290}};
// Adobe RGB (1998)'s primaries, far from sRGB's in green.
const Chromaticities kWide = {{0.64, 0.21, 0.15, 0.3127}, {0.33, 0.71, 0.06, 0.3290}};

std::vector<uint8_t> SavedProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<uint8_t> RgbProfile(const Chromaticities& c, double gamma)
{
    cmsCIExyY white = {c.x[3], c.y[3], 1};
    cmsCIExyYTRIPLE primaries = {{c.x[0], c.y[0], 1}, {c.x[1], c.y[1], 1}, {c.x[2], c.y[2], 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return SavedProfile(profile);
}

std::vector<uint8_t> GreyProfile(double gamma)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return SavedProfile(profile);
}

// RGB to XYZ for the chromaticities: the primaries' XYZ, scaled so that
// (1, 1, 1) gives the white.
struct Matrix {
    double m[3][3];
};

Matrix Inverse(const Matrix& a)
{
    const double(*m)[3] = a.m;
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            r.m[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    return r;
}

Matrix RgbToXyz(const Chromaticities& c)
{
    Matrix primaries;
    for (int p = 0; p < 3; ++p) {
        primaries.m[0][p] = c.x[p] / c.y[p];
        primaries.m[1][p] = 1;
        primaries.m[2][p] = (1 - c.x[p] - c.y[p]) / c.y[p];
    }
    double white[3] = {c.x[3] / c.y[3], 1, (1 - c.x[3] - c.y[3]) / c.y[3]};
    Matrix inverse = Inverse(primaries);
    double scale[3];
    for (int p = 0; p < 3; ++p) scale[p] = inverse.m[p][0] * white[0] + inverse.m[p][1] * white[1] + inverse.m[p][2] * white[2];
    Matrix result;
    for (int i = 0; i < 3; ++i)
        for (int p = 0; p < 3; ++p) result.m[i][p] = primaries.m[i][p] * scale[p];
    return result;
}

// The colours of the test picture, one per column band.
const int kColours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}, {200, 100, 30}, {255, 255, 255}, {10, 240, 200}};
const int kColourCount = sizeof kColours / sizeof kColours[0];

int BandColour(int x, int, int k) { return kColours[x * kColourCount / 160][k]; }

int Asymmetric4(int x, int y, int k) { return (x * (3 + 2 * k) + y * (7 - k) + 40 * k) % 256; }

// Both profiles have the same white, so the adaptation to the profile
// connection space's D50 and back cancels: linear sRGB is sRGB's matrix
// inverted times the wide one's, on the decoded values.
TEST(ColourProfile, ConvertsAnEmbeddedProfileToLinearSrgb)
{
    const double gamma = 2.2;
    SamplePicture made;
    MakeSamplePicture(160, 160, kSamplesRgb, 8, BandColour, &made);
    EmbedProfile(RgbProfile(kWide, gamma), &made);
    std::vector<LinearColour> fitted(kFittedPixels);
    ASSERT_TRUE(FitThroughProfile(made.picture, fitted.data()));

    Matrix toXyz = RgbToXyz(kWide), fromXyz = Inverse(RgbToXyz(kSrgb));
    for (int x = 0; x < 160; x += 5) {
        double decoded[3], xyz[3], expected[3];
        for (int k = 0; k < 3; ++k) decoded[k] = std::pow(BandColour(x, 0, k) / 255.0, gamma);
        for (int i = 0; i < 3; ++i) xyz[i] = toXyz.m[i][0] * decoded[0] + toXyz.m[i][1] * decoded[1] + toXyz.m[i][2] * decoded[2];
        for (int i = 0; i < 3; ++i) {
            double linear = fromXyz.m[i][0] * xyz[0] + fromXyz.m[i][1] * xyz[1] + fromXyz.m[i][2] * xyz[2];
            expected[i] = linear < 0 ? 0 : linear > 1 ? 1 : linear;  // beyond sRGB's gamut: clamped
        }
        const LinearColour& got = fitted[80 * 160 + x];
        // 2e-3 covers the profile's fixed-point storage of its numbers.
        EXPECT_NEAR(got.red, expected[0], 2e-3) << "column " << x;
        EXPECT_NEAR(got.green, expected[1], 2e-3) << "column " << x;
        EXPECT_NEAR(got.blue, expected[2], 2e-3) << "column " << x;
    }
    // Wide green is beyond sRGB: its red is clamped at 0, not left at the sRGB green it is stored as.
    EXPECT_EQ(fitted[80 * 160 + 160 / kColourCount + 2].red, 0.0f);
}

void WritePngWithProfile(const std::string& path, const SamplePicture& made)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, made.picture.width, made.picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_iCCP(png, info, "wide", PNG_COMPRESSION_TYPE_BASE, made.profile.data(),
                 static_cast<png_uint_32>(made.profile.size()));
    png_write_info(png, info);
    for (int y = 0; y < made.picture.height; ++y) png_write_row(png, made.samples.data() + y * made.picture.rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

// A second opinion: ImageMagick converting the same pixels, embedded in a
// PNG, to a linear sRGB profile.
TEST(ColourProfile, AgreesWithImageMagick)
{
    std::string folder = MakeTempFolder();
    SamplePicture made;
    MakeSamplePicture(160, 160, kSamplesRgb, 8, BandColour, &made);
    EmbedProfile(RgbProfile(kWide, 1.8), &made);
    WritePngWithProfile(JoinPath(folder, "wide.png"), made);
    Bytes linearProfile;
    {
        std::vector<uint8_t> bytes = RgbProfile(kSrgb, 1.0);
        linearProfile.assign(bytes.begin(), bytes.end());
    }
    WriteFileBytes(JoinPath(folder, "linear.icc"), linearProfile);
    std::string command = "cd '" + folder + "' && convert-im6.q16 wide.png -profile linear.icc -depth 16 linear.ppm";
    ASSERT_EQ(system(command.c_str()), 0) << "ImageMagick (convert-im6.q16) is needed";
    Bytes ppm = ReadFileBytes(JoinPath(folder, "linear.ppm"));
    RemoveTempFolder(folder);
    const std::string header = "P6\n160 160\n65535\n";
    ASSERT_EQ(ppm.size(), header.size() + 160 * 160 * 6);
    ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + header.size()), header);

    std::vector<LinearColour> fitted(kFittedPixels);
    ASSERT_TRUE(FitThroughProfile(made.picture, fitted.data()));
    for (int x = 0; x < 160; ++x) {
        const uint8_t* theirs = &ppm[header.size() + (80 * 160 + x) * 6];
        const LinearColour& ours = fitted[80 * 160 + x];
        float channels[3] = {ours.red, ours.green, ours.blue};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(channels[k], (theirs[2 * k] << 8 | theirs[2 * k + 1]) / 65535.0f, 2e-3f) << "column " << x << ", channel " << k;
    }
}

TEST(ColourProfile, ConvertsAGreyProfile)
{
    SamplePicture made;
    MakeSamplePicture(160, 160, kSamplesGrey, 8, [](int x, int, int) { return x; }, &made);
    EmbedProfile(GreyProfile(1.0), &made);  // the samples are linear light already
    std::vector<LinearColour> fitted(kFittedPixels);
    ASSERT_TRUE(FitThroughProfile(made.picture, fitted.data()));
    for (int x = 0; x < 160; ++x) {
        EXPECT_NEAR(fitted[x].red, x / 255.0f, 1e-3f) << x;
        EXPECT_NEAR(fitted[x].green, x / 255.0f, 1e-3f) << x;
        EXPECT_NEAR(fitted[x].blue, x / 255.0f, 1e-3f) << x;
    }
}

// A profile that cannot be read, or that describes another colour space than
// the samples', is ignored: the samples are taken as sRGB.
TEST(ColourProfile, IgnoresProfilesThatDoNotFit)
{
    std::vector<uint8_t> wide = RgbProfile(kWide, 2.2);
    struct Row {
        const char* what;
        SampleLayout layout;
        std::vector<uint8_t> profile;
    } rows[] = {
        {"a grey profile on RGB", kSamplesRgb, GreyProfile(1.0)},
        {"an RGB profile on grey", kSamplesGrey, wide},
        {"an RGB profile on CMYK", kSamplesCmyk, wide},
        {"a cut profile", kSamplesRgb, std::vector<uint8_t>(wide.begin(), wide.begin() + wide.size() / 2)},
        {"bytes that are no profile", kSamplesRgb, std::vector<uint8_t>(300, 0x5A)},
    };
    for (const Row& row : rows) {
        SamplePicture plain, profiled;
        MakeSamplePicture(160, 160, row.layout, 8, Asymmetric4, &plain);
        MakeSamplePicture(160, 160, row.layout, 8, Asymmetric4, &profiled);
        EmbedProfile(row.profile, &profiled);
        std::vector<LinearColour> withProfile(kFittedPixels), without(kFittedPixels);
        ASSERT_TRUE(FitThroughProfile(plain.picture, without.data()));
        ASSERT_TRUE(FitThroughProfile(profiled.picture, withProfile.data()));
        for (int i = 0; i < kFittedPixels; ++i) {
            ASSERT_EQ(withProfile[i].red, without[i].red) << row.what;
            ASSERT_EQ(withProfile[i].green, without[i].green) << row.what;
            ASSERT_EQ(withProfile[i].blue, without[i].blue) << row.what;
        }
    }
}

// sRGB's primaries and white with each curve a table of `points` values of
// sRGB's own curve (the form of the sRGB profiles cameras embed), as a
// version 2 profile with D65 for its media white point, as theirs have.
std::vector<uint8_t> TabulatedSrgbProfile(const Chromaticities& c, int points)
{
    std::vector<cmsUInt16Number> table(points);
    for (int i = 0; i < points; ++i)
        table[i] = cmsUInt16Number(std::lround(LinearFromSrgb(float(i) / float(points - 1)) * 65535.0));
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(points), table.data());
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsCIExyY white = {c.x[3], c.y[3], 1};
    cmsCIExyYTRIPLE primaries = {{c.x[0], c.y[0], 1}, {c.x[1], c.y[1], 1}, {c.x[2], c.y[2], 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsSetProfileVersion(profile, 2.1);
    cmsCIEXYZ d65 = {0.9505, 1.0, 1.0891};
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, &d65);
    return SavedProfile(profile);
}

// The profile with another description.
std::vector<uint8_t> Described(const std::vector<uint8_t>& bytes, const char* description)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return SavedProfile(profile);
}

// Little CMS's sRGB with a table for the perceptual intent, which Little CMS
// takes before the matrix and curves: this one darkens every colour.
std::vector<uint8_t> SrgbWithDarkeningTable()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsToneCurve* darker = cmsBuildGamma(nullptr, 1.5);
    cmsToneCurve* curves[3] = {darker, darker, darker};
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsFreeToneCurve(darker);
    cmsWriteTag(profile, cmsSigAToB0Tag, table);
    cmsPipelineFree(table);
    return SavedProfile(profile);
}

// A profile that means the sRGB the samples are taken as without one is not
// applied (Little CMS over every pixel would change nothing anyone sees); one
// that comes near but means something else is, whatever its name says.
TEST(ColourProfile, SrgbItselfIsNotApplied)
{
    Bytes installed = ReadFileBytes("/usr/share/color/icc/sRGB.icc");  // icc-profiles-free's
    ASSERT_FALSE(installed.empty()) << "scripts/setup.sh installs icc-profiles-free";
    Chromaticities redOff = kSrgb, whiteOff = kSrgb;
    redOff.x[0] += 0.002;
    whiteOff.x[3] += 0.001;
    struct Row {
        const char* what;
        std::vector<uint8_t> profile;
        ProfileOutcome outcome;
    } rows[] = {
        {"Little CMS's sRGB", SavedProfile(cmsCreate_sRGBProfile()), kNoProfile},
        {"icc-profiles-free's sRGB", std::vector<uint8_t>(installed.begin(), installed.end()), kNoProfile},
        {"sRGB in tables of 1,024 points, version 2, D65 white point", TabulatedSrgbProfile(kSrgb, 1024), kNoProfile},
        {"sRGB's primaries with a gamma of 2.2", RgbProfile(kSrgb, 2.2), kProfileOpened},
        {"sRGB's red 0.002 off in x", TabulatedSrgbProfile(redOff, 4096), kProfileOpened},
        {"sRGB's white 0.001 off in x", TabulatedSrgbProfile(whiteOff, 4096), kProfileOpened},
        {"Adobe RGB described as sRGB IEC61966-2.1", Described(RgbProfile(kWide, 2.2), "sRGB IEC61966-2.1"), kProfileOpened},
        {"sRGB with a table for the perceptual intent", SrgbWithDarkeningTable(), kProfileOpened},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SamplePicture made;
        MakeSamplePicture(16, 16, kSamplesRgb, 8, Asymmetric4, &made);
        EmbedProfile(row.profile, &made);
        ColourProfile profile;
        EXPECT_EQ(OpenColourProfile(made.picture, &profile), row.outcome);
        CloseColourProfile(&profile);
    }
}

// Without a profile each colour is what its ink and the black leave of
// white, taken as sRGB; Adobe's CMYK JPEGs store 255 for no ink.
TEST(ColourProfile, ReadsCmykWithoutAProfileAsPlainInk)
{
    struct Row {
        int c, m, y, k;
        bool inverted;
        double red, green, blue;  // sRGB, 0 … 1
    } rows[] = {
        {0, 0, 0, 0, false, 1, 1, 1},
        {255, 0, 0, 0, false, 0, 1, 1},
        {0, 255, 0, 0, false, 1, 0, 1},
        {0, 0, 255, 0, false, 1, 1, 0},
        {0, 0, 0, 255, false, 0, 0, 0},
        {0, 0, 0, 51, false, 0.8, 0.8, 0.8},
        {102, 0, 0, 51, false, 0.6 * 0.8, 0.8, 0.8},
        {255, 255, 255, 255, true, 1, 1, 1},
        {0, 255, 255, 255, true, 0, 1, 1},
        {255, 255, 255, 204, true, 0.8, 0.8, 0.8},
    };
    for (const Row& row : rows) {
        SamplePicture made;
        const int ink[4] = {row.c, row.m, row.y, row.k};
        MakeSamplePicture(160, 160, kSamplesCmyk, 8, [&](int, int, int k) { return ink[k]; }, &made);
        made.picture.cmykInverted = row.inverted;
        std::vector<LinearColour> fitted(kFittedPixels);
        ASSERT_TRUE(FitThroughProfile(made.picture, fitted.data()));
        const LinearColour& got = fitted[12345];
        std::string what = std::to_string(row.c) + " " + std::to_string(row.m) + " " + std::to_string(row.y) + " " +
                           std::to_string(row.k) + (row.inverted ? " inverted" : "");
        EXPECT_NEAR(got.red, LinearFromSrgb(static_cast<float>(row.red)), 1e-6f) << what;
        EXPECT_NEAR(got.green, LinearFromSrgb(static_cast<float>(row.green)), 1e-6f) << what;
        EXPECT_NEAR(got.blue, LinearFromSrgb(static_cast<float>(row.blue)), 1e-6f) << what;
    }
}

}  // namespace
