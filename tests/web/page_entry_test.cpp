// The page's entry (web/page_entry.*) built natively: its stages, run as the
// page's engine runs them, against the tool's picture path on the same
// file; the kept picture and when it must be decoded again; the names; the
// picture for showing. The browser tests (tests/web/databases_test.py) run
// the same code as WebAssembly.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "convert_picture.h"
#include "linear_colour.h"
#include "log_capture.h"
#include "page_entry.h"
#include "palm_format.h"
#include "picture/picture_writers.h"
#include "test_files.h"

namespace {

// The file's bytes as the engine hands them over: malloc'ed, for the entry to free.
int Decode(const Bytes& file, FitMode fit, int squareSide = 0)
{
    uint8_t* bytes = static_cast<uint8_t*>(malloc(file.size() ? file.size() : 1));
    if (!file.empty()) memcpy(bytes, file.data(), file.size());
    return QuorvelDecode(bytes, file.size(), fit, squareSide);
}

Bytes PageDatabase() { return Bytes(QuorvelDatabase(), QuorvelDatabase() + QuorvelDatabaseSize()); }

// The tool's database of `file` named 写真 under these options.
Bytes ToolDatabase(const Bytes& file, const std::string& extension, const PictureOptions& options)
{
    std::string folder = MakeTempFolder();
    std::string path = JoinPath(folder, "写真" + extension);
    WriteFileBytes(path, file);
    ClearReports();
    ConvertPictureFile(path.c_str(), options, nullptr);
    EXPECT_EQ(g_loggedLines.size(), 1u);
    Bytes database = PathExists(JoinPath(folder, "写真.pdb")) ? ReadFileBytes(JoinPath(folder, "写真.pdb")) : Bytes();
    RemoveTempFolder(folder);
    return database;
}

// Smooth gradients, where a difference in the fitted floats shows in the
// dither; alpha from the pattern where there is any.
PngPicture Gradients(int width, int height, int colourType)
{
    PngPicture picture;
    picture.width = width, picture.height = height, picture.colourType = colourType;
    picture.samples = PngSamples(picture);
    int channels = PngChannels(colourType);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t* pixel = &picture.samples[(size_t(y) * width + x) * channels];
            pixel[0] = uint32_t(x * 255 / (width - 1));
            pixel[1] = uint32_t(y * 255 / (height - 1));
            pixel[2] = uint32_t((x + y) * 255 / (width + height - 2));
        }
    return picture;
}

// A phone's photograph, small: stored turned (EXIF orientation 6), 4:2:0,
// large enough to be decoded at half its size for the centred square.
Bytes TurnedJpeg()
{
    JpegPicture picture;
    picture.width = 1000, picture.height = 700, picture.fullChroma = false, picture.quality = 90;
    picture.app1Markers = {ExifBlock(6, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_0)};
    return WriteJpeg(picture);
}

// The engine's way with a file and a set of options: decoded for the fit and
// the square's side, fitted, mapped. Its database is the tool's.
TEST(PageEntry, ItsStagesGiveTheToolsDatabase)
{
    Bytes rgb = WritePng(Gradients(400, 300, PNG_COLOR_TYPE_RGB));
    Bytes rgba = WritePng(Gradients(300, 400, PNG_COLOR_TYPE_RGB_ALPHA));
    Bytes jpeg = TurnedJpeg();
    const PictureSquare kAnywhere = {0, 0, 0};
    struct Row {
        const char* what;
        const Bytes* file;
        const char* extension;
        FitMode fit;
        PictureSquare square;
        bool dither;
    } rows[] = {
        {"RGB, crop, dither", &rgb, ".png", kFitCrop, kAnywhere, true},
        {"RGB, pad, nearest", &rgb, ".png", kFitPad, kAnywhere, false},
        {"RGBA, pad, dither", &rgba, ".png", kFitPad, kAnywhere, true},
        {"RGBA, a square, nearest", &rgba, ".png", kFitCrop, {17, 150, 201}, false},
        {"turned JPEG, crop, dither", &jpeg, ".jpg", kFitCrop, kAnywhere, true},
        {"turned JPEG, a square of the upright picture", &jpeg, ".jpg", kFitCrop, {350, 40, 333}, true},
    };
    const uint8_t background[3] = {0x20, 0x40, 0x60};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PictureOptions options = {row.fit, {background[0], background[1], background[2]}, row.dither, false, row.square};
        Bytes tool = ToolDatabase(*row.file, row.extension, options);
        ASSERT_EQ(Decode(*row.file, row.fit, row.square.side), kPageDone);
        ASSERT_EQ(QuorvelFit(row.fit, background[0], background[1], background[2], row.square.left, row.square.top,
                             row.square.side),
                  kPageDone);
        ASSERT_EQ(QuorvelMapFitted(QuorvelFitted(), row.dither, (std::string("写真") + row.extension).c_str(), 0),
                  kPageDone);
        EXPECT_EQ(PageDatabase(), tool);
        EXPECT_STREQ(QuorvelDownloadName(), "写真.pdb");
    }
    QuorvelForgetPicture();
}

// A JPEG is decoded as small as the square's side allows: a smaller square
// needs a larger scale, and the engine decodes again; a PNG is never shrunk.
TEST(PageEntry, TheKeptPictureServesWhileTheScaleIsTheSame)
{
    Bytes jpeg = TurnedJpeg();  // 700 x 1000 upright: the centred square's 700 decoded at 4/8 keeps 350 samples
    ASSERT_EQ(Decode(jpeg, kFitCrop), kPageDone);
    EXPECT_EQ(QuorvelUprightWidth(), 700);
    EXPECT_EQ(QuorvelUprightHeight(), 1000);
    struct Row {
        FitMode fit;
        int side;
        bool serves;
    } rows[] = {
        // ceil(639 × 4 / 8) = 320 samples; 638 keeps 319, which needs the whole picture.
        {kFitCrop, 0, true}, {kFitCrop, 639, true}, {kFitCrop, 638, false}, {kFitCrop, 200, false},
        {kFitPad, 0, true},  // the longer side, 1000, at 4/8 too
    };
    for (const Row& row : rows)
        EXPECT_EQ(QuorvelKeptPictureServes(row.fit, row.side), row.serves ? 1 : 0) << row.fit << " " << row.side;

    ASSERT_EQ(Decode(WritePng(Gradients(2000, 1500, PNG_COLOR_TYPE_RGB)), kFitCrop), kPageDone);
    EXPECT_EQ(QuorvelKeptPictureServes(kFitCrop, 100), 1);
    EXPECT_EQ(QuorvelKeptPictureServes(kFitPad, 0), 1);
    QuorvelForgetPicture();
    EXPECT_EQ(QuorvelKeptPictureServes(kFitCrop, 0), 0);
}

TEST(PageEntry, RefusesWhatTheToolRefusesWithItsOutcome)
{
    Bytes png = WritePng(Gradients(40, 30, PNG_COLOR_TYPE_RGB));
    Bytes jpeg = TurnedJpeg();
    struct Row {
        const char* what;
        Bytes file;
        int outcome;
    } rows[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, kPageNotAPicture},
        {"nothing", Bytes(), kPageNotAPicture},
        {"a PNG cut short", Bytes(png.begin(), png.end() - 5), kPageCutShort},
        {"a JPEG cut short", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), kPageCutShort},
    };
    for (const Row& row : rows) EXPECT_EQ(Decode(row.file, kFitCrop), row.outcome) << row.what;

    ASSERT_EQ(Decode(png, kFitCrop), kPageDone);
    EXPECT_EQ(QuorvelFit(kFitCrop, 255, 255, 255, 11, 0, 30), kPageSquareOutside);  // 41 > 40
    EXPECT_EQ(QuorvelFit(kFitCrop, 255, 255, 255, 10, 0, 30), kPageDone);
    QuorvelForgetPicture();
}

// width × height pixels kept as the browser's decoding hands them over: an
// opaque picture is kept as RGB, one with a pixel not opaque as RGBA.
void KeepPixels(const Bytes& rgba, int width, int height)
{
    uint8_t* pixels = static_cast<uint8_t*>(malloc(rgba.size()));
    memcpy(pixels, rgba.data(), rgba.size());
    ASSERT_EQ(QuorvelKeepPixels(pixels, width, height), kPageDone);
}

// The browser's pixels (WebP, AVIF) are fitted as the tool fits a decoded
// picture: three samples a pixel when every pixel is opaque, four otherwise;
// the two fit a rounding apart, which the dither shows.
TEST(PageEntry, TheBrowsersPixelsAreFittedAsTheToolsDecodersPictures)
{
    struct Row {
        const char* what;
        int colourType;
    } rows[] = {{"opaque", PNG_COLOR_TYPE_RGB}, {"partly transparent", PNG_COLOR_TYPE_RGB_ALPHA}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PngPicture picture = Gradients(320, 240, row.colourType);
        int channels = PngChannels(row.colourType);
        Bytes tool = ToolDatabase(WritePng(picture), ".png", PictureOptions{kFitCrop, {255, 255, 255}, true, false,
                                                                             kCentredSquare});
        Bytes rgba(size_t(picture.width) * picture.height * 4);
        for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i)
            for (int c = 0; c < 4; ++c) rgba[4 * i + c] = uint8_t(c < channels ? picture.samples[i * channels + c] : 255);
        KeepPixels(rgba, picture.width, picture.height);
        ASSERT_EQ(QuorvelFit(kFitCrop, 255, 255, 255, 0, 0, 0), kPageDone);
        ASSERT_EQ(QuorvelMapFitted(QuorvelFitted(), 1, "写真.webp", 0), kPageDone);
        EXPECT_EQ(PageDatabase(), tool);
    }
    QuorvelForgetPicture();
}

TEST(PageEntry, NamesByTheToolsStemRuleOrByTheStemGiven)
{
    ASSERT_EQ(Decode(WritePng(Gradients(40, 30, PNG_COLOR_TYPE_RGB)), kFitCrop), kPageDone);
    ASSERT_EQ(QuorvelFit(kFitCrop, 255, 255, 255, 0, 0, 0), kPageDone);
    struct Row {
        const char* name;
        bool isStem;
        const char* stem;
    } rows[] = {
        {"two.dots.png", false, "two.dots"},
        {"写真.jpeg", false, "写真"},
        {"noextension", false, "noextension"},
        {"photo 2", true, "photo 2"},
        {"photo.2", true, "photo.2"},  // a stem given is the whole name
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.isStem) {
            EXPECT_STREQ(QuorvelStemOf(row.name), row.stem);
        }
        ASSERT_EQ(QuorvelMapFitted(QuorvelFitted(), 0, row.name, row.isStem), kPageDone);
        EXPECT_EQ(std::string(QuorvelDownloadName()), std::string(row.stem) + ".pdb");
        // The database's name field: the stem, zero-filled (ASCII, or code page 932).
        std::string field(reinterpret_cast<const char*>(QuorvelDatabase()), 32);
        EXPECT_EQ(field.substr(0, field.find('\0')), strcmp(row.stem, "写真") == 0 ? "\x8E\xCA\x90^" : row.stem);
    }
    QuorvelForgetPicture();
}

// Shown upright, each block of samples its mean; alpha kept apart from the
// colours.
TEST(PageEntry, TheOriginalIsUprightAndShrunkByWholeBlocks)
{
    // 40 x 60 stored, turned by orientation 6: 60 x 40 upright. Its stored
    // top-left quarter (red) shows top right, its stored bottom-left quarter
    // (blue) top left.
    JpegPicture picture;
    picture.width = 40, picture.height = 60;
    picture.samples.resize(size_t(40) * 60 * 3);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* pixel = &picture.samples[(size_t(y) * 40 + x) * 3];
            bool right = x >= 20, bottom = y >= 30;
            pixel[0] = !right && !bottom ? 255 : right && bottom ? 255 : 0;
            pixel[1] = right ? 255 : 0;
            pixel[2] = !right && bottom ? 255 : 0;
        }
    picture.app1Markers = {ExifBlock(6, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_0)};
    ASSERT_EQ(Decode(WriteJpeg(picture), kFitCrop), kPageDone);
    ASSERT_EQ(QuorvelMakeOriginal(30), kPageDone);  // 60 wide: blocks of 2 × 2
    ASSERT_EQ(QuorvelOriginalWidth(), 30);
    ASSERT_EQ(QuorvelOriginalHeight(), 20);
    auto shown = [](int x, int y) {
        const uint8_t* pixel = QuorvelOriginal() + (size_t(y) * 30 + x) * 4;
        return std::vector<int>{pixel[0] / 64, pixel[1] / 64, pixel[2] / 64, pixel[3]};
    };
    EXPECT_EQ(shown(2, 2), (std::vector<int>{0, 0, 3, 255}));    // blue, top left
    EXPECT_EQ(shown(27, 2), (std::vector<int>{3, 0, 0, 255}));   // red, top right
    EXPECT_EQ(shown(2, 17), (std::vector<int>{3, 3, 0, 255}));   // yellow, bottom left
    EXPECT_EQ(shown(27, 17), (std::vector<int>{0, 3, 0, 255}));  // green, bottom right

    // Half of a block transparent: the block keeps its colour, at half alpha.
    KeepPixels(Bytes{200, 100, 50, 255, 0, 0, 0, 0}, 2, 1);
    ASSERT_EQ(QuorvelMakeOriginal(1), kPageDone);
    ASSERT_EQ(QuorvelOriginalWidth(), 1);
    EXPECT_EQ(Bytes(QuorvelOriginal(), QuorvelOriginal() + 4), (Bytes{200, 100, 50, 128}));
    QuorvelForgetPicture();
}

// The original's bytes are those of the light it averages, by the tool's
// own byte for a light (LookUpSrgbByte): an opaque picture not shrunk, copied
// as it is, and one with alpha, taken through light, both give back every
// byte; blocks of two bytes' light give the byte of their mean.
TEST(PageEntry, TheOriginalsBytesAreThoseOfTheLightItAverages)
{
    Bytes opaque;
    for (int v = 0; v < 256; ++v) opaque.insert(opaque.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v * 7), 255});
    for (bool withAlpha : {false, true}) {
        Bytes pixels = opaque;
        if (withAlpha) pixels.insert(pixels.end(), {9, 9, 9, 0});
        int width = int(pixels.size() / 4);
        KeepPixels(pixels, width, 1);
        ASSERT_EQ(QuorvelMakeOriginal(1024), kPageDone);
        ASSERT_EQ(QuorvelOriginalWidth(), width);
        EXPECT_EQ(Bytes(QuorvelOriginal(), QuorvelOriginal() + opaque.size()), opaque) << "alpha " << withAlpha;
    }

    // Two rows of pairs (v, v + step): blocks of 2 × 2, each the mean of the
    // two bytes' light, summed as the blocks are, row by row.
    const int kSteps[] = {1, 2, 5};
    Bytes pairs;
    for (int step : kSteps)
        for (int v = 0; v + step < 256; ++v)
            pairs.insert(pairs.end(), {uint8_t(v), 0, 0, 255, uint8_t(v + step), 0, 0, 255});
    int width = int(pairs.size() / 4);
    Bytes twoRows = pairs;
    twoRows.insert(twoRows.end(), pairs.begin(), pairs.end());
    KeepPixels(twoRows, width, 2);
    ASSERT_EQ(QuorvelMakeOriginal(width / 2), kPageDone);
    ASSERT_EQ(QuorvelOriginalWidth(), width / 2);
    SrgbByteTable table = MakeSrgbByteTable();
    auto light = [](int v) { return LinearFromSrgb(static_cast<float>(v / 255.0)); };
    int block = 0, wrong = 0;
    for (int step : kSteps)
        for (int v = 0; v + step < 256; ++v, ++block) {
            float sum = ((light(v) + light(v + step)) + light(v)) + light(v + step);
            int expected = LookUpSrgbByte(table, sum / 4.0f);
            if (QuorvelOriginal()[4 * block] != expected && ++wrong <= 5)
                ADD_FAILURE() << v << " and " << v + step << ": " << int(QuorvelOriginal()[4 * block]) << ", not "
                              << expected;
        }
    QuorvelForgetPicture();
}

}  // namespace
