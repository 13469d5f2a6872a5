// Input made to hurt: files of no format, sizes beyond the cap declared with
// nothing behind them (refused before anything is allocated for them), scans
// without end, and allocations that fail anywhere along a picture's way from
// its file to its database, inside the libraries too (the test program's
// allocator is the one they call: interposed_allocator.cpp).

#include <gtest/gtest.h>

#include <string>

#include "convert_picture.h"
#include "decoding.h"
#include "log_capture.h"
#include "picture_writers.h"

namespace {

// More than any decoder's bookkeeping, far less than any declared picture here.
const size_t kSmallAllocation = 64 * 1024;

TEST(HostileInput, FilesOfNoFormatAreNotPictures)
{
    struct Row {
        const char* what;
        Bytes file;
    } rows[] = {
        {"an empty file", {}},
        {"text, whatever its name says", {'J', 'F', 'I', 'F', ' ', 'i', 's', ' ', 'n', 'o', 't', ' ', 'a', '\n'}},
        {"two bytes of a JPEG's start", {0xFF, 0xD8}},

        {"a GIF version that never was", {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}},
        {"BM alone", {'B', 'M'}},
        {"an icon", {0, 0, 1, 0, 1, 0, 16, 16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (FitMode fit : {kFitNone, kFitCrop, kFitPad}) {
            Decoding decoding = Decode(row.file, fit);
            EXPECT_EQ(decoding.outcome, kNotAPicture);
            EXPECT_TRUE(decoding.leftEmpty);
        }
    }
    // A whole signature and nothing after it is a file of that format, cut short.
    Decoding signature = Decode({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, kFitCrop);
    EXPECT_EQ(signature.outcome, kCutShort);
    EXPECT_TRUE(signature.leftEmpty);
}

TEST(HostileInput, OnePixelOfEachFormat)
{
    JpegPicture jpeg;
    jpeg.width = 1;
    jpeg.height = 1;
    jpeg.samples = {255, 0, 0};
    PngPicture png;
    png.width = 1;
    png.height = 1;
    png.samples = {255, 0, 0};
    GifPicture gif = RedGif(1, 1);
    BmpPicture bmp;
    bmp.width = 1;
    bmp.height = 1;
    bmp.pixelData = {0, 0, 255, 0};  // blue, green, red, then the row's padding

    struct Row {
        const char* what;
        Bytes file;
        std::vector<uint32_t> samples;
    } rows[] = {
        {"JPEG", WriteJpeg(jpeg), {254, 0, 0}},  // libjpeg's pure red, through YCbCr and back
        {"PNG", WritePng(png), {255, 0, 0}},
        {"GIF", WriteGif(gif), {255, 0, 0, 255}},
        {"BMP", WriteBmp(bmp), {255, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (FitMode fit : {kFitNone, kFitCrop, kFitPad}) {
            Decoding decoding = Decode(row.file, fit);
            ASSERT_EQ(decoding.outcome, kDecoded);
            EXPECT_EQ(decoding.width, 1);
            EXPECT_EQ(decoding.height, 1);
            EXPECT_EQ(decoding.scaleEighths, 8);
            for (size_t c = 0; c < row.samples.size(); ++c) EXPECT_NEAR(int(decoding.samples[c]), int(row.samples[c]), 2);
        }
    }
}

TEST(HostileInput, HugeDeclaredSizeIsRefusedBeforeAllocatingForIt)
{
    JpegPicture jpeg;
    jpeg.width = 16;
    jpeg.height = 16;
    struct Row {
        const char* what;
        Bytes file;
    } rows[] = {
        {"PNG, 40,000 x 40,000", PngHeaderOnly(40000, 40000)},
        {"PNG, 32,769 x 1: a side too long", PngHeaderOnly(32769, 1)},
        {"PNG, 32,768 x 3,052: 100,007,936 pixels", PngHeaderOnly(32768, 3052)},
        {"PNG, 1 x 2^31 - 1, the format's largest", PngHeaderOnly(1, 0x7FFFFFFF)},
        {"JPEG, 40,000 x 40,000", JpegHeaderOnly(jpeg, 40000, 40000)},
        {"JPEG, 32,768 x 3,052", JpegHeaderOnly(jpeg, 32768, 3052)},
        {"JPEG, 65,535 x 65,535, beyond what libjpeg decodes", JpegHeaderOnly(jpeg, 65535, 65535)},
        {"GIF, a 65,535 x 65,535 screen", GifHeaderOnly(65535, 65535, 1, 1)},
        {"GIF, a 40,000 x 2,600 screen", GifHeaderOnly(40000, 2600, 1, 1)},
        {"GIF, a 50,000 x 50,000 frame on a small screen", GifHeaderOnly(16, 16, 50000, 50000)},
        {"BMP, 32,769 x 1", BmpHeaderOnly(32769, 1)},
        {"BMP, 10,000 x 10,001", BmpHeaderOnly(10000, 10001)},
        {"BMP, the most negative height", BmpHeaderOnly(1, INT32_MIN)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (FitMode fit : {kFitNone, kFitCrop, kFitPad}) {
            ResetLargestAllocation();
            Decoding decoding = Decode(row.file, fit);
            size_t largest = LargestAllocation();
            EXPECT_EQ(decoding.outcome, kPictureTooLarge);
            EXPECT_TRUE(decoding.leftEmpty);
            EXPECT_LT(largest, kSmallAllocation);
        }
    }
}

// A chunk's length is a claim like a picture's size: libpng must not be let
// allocate what a text chunk says it holds when nothing stands behind it.
TEST(HostileInput, AChunkClaimingGigabytesIsNotAllocatedFor)
{
    Bytes png = WritePng(PngPicture());
    const size_t kAfterHeader = 8 + 25, kEnd = 12;  // the signature and IHDR; IEND
    const Bytes claim = {0x60, 0x00, 0x00, 0x00, 't', 'E', 'X', 't'};  // 1.5 GiB of text, then nothing
    Bytes before(png.begin(), png.begin() + kAfterHeader), after(png.begin(), png.end() - kEnd);
    before.insert(before.end(), claim.begin(), claim.end());
    after.insert(after.end(), claim.begin(), claim.end());
    struct Row {
        const char* what;
        Bytes file;
    } rows[] = {
        {"before the image data", before},
        {"after the image data", after},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResetLargestAllocation();
        Decoding decoding = Decode(row.file, kFitNone);
        EXPECT_EQ(decoding.outcome, kCutShort);  // the text it claims is not there
        EXPECT_LT(LargestAllocation(), kSmallAllocation);
    }
}

TEST(HostileInput, TheCapsEdges)
{
    // Uncompressed BMP rows that are not there are seen before allocating,
    // so sizes within the cap end as cut short, beyond it as too large.
    struct Row {
        int32_t width, height;
        DecodeOutcome outcome;
    } rows[] = {
        {32768, 1, kCutShort},     {32769, 1, kPictureTooLarge},  {1, 32768, kCutShort},
        {1, -32768, kCutShort},    {1, -32769, kPictureTooLarge}, {10000, 10000, kCutShort},
        {10000, 10001, kPictureTooLarge}, {32768, 3051, kCutShort}, {32768, 3052, kPictureTooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        ResetLargestAllocation();
        EXPECT_EQ(Decode(BmpHeaderOnly(row.width, row.height), kFitCrop).outcome, row.outcome);
        EXPECT_LT(LargestAllocation(), kSmallAllocation);
    }
}

TEST(HostileInput, ProgressiveJpegWithinTheCapsGetsTheMemoryItNeeds)
{
    // A progressive (or other multi-scan) JPEG keeps all its coefficients,
    // 2 bytes a sample: 10,000 x 9,000 at full colour resolution 540 MB, as
    // CMYK at 10,000 x 10,000 800 MB. Within the caps, libjpeg may take it
    // (and then finds no data behind the header).
    JpegPicture fullColour;
    fullColour.width = 16;
    fullColour.height = 16;
    fullColour.progressive = true;
    JpegPicture ink = fullColour;
    ink.input = ink.stored = JCS_CMYK;
    JpegPicture subsampled = fullColour;
    subsampled.fullChroma = false;
    struct Row {
        const char* what;
        Bytes file;
    } rows[] = {
        {"full colour, 90 megapixels", JpegHeaderOnly(fullColour, 10000, 9000)},
        {"CMYK, 100 megapixels", JpegHeaderOnly(ink, 10000, 10000)},
        {"4:2:0, 100 megapixels", JpegHeaderOnly(subsampled, 10000, 10000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Decode(row.file, kFitCrop).outcome, kCutShort);
    }
}

// Each scan of a progressive JPEG costs a pass over the whole picture, and a
// file may repeat one without end, each repeat a few bytes and libjpeg
// saying nothing of it. A few are taken; beyond the bound the file is not
// taken for a picture.
TEST(HostileInput, AProgressiveJpegRepeatingAScanWithoutEndIsRefused)
{
    JpegPicture grey;
    grey.width = 64;
    grey.height = 48;
    grey.input = grey.stored = JCS_GRAYSCALE;
    grey.progressive = true;
    grey.scans = {jpeg_scan_info{1, {0}, 0, 0, 0, 0}, jpeg_scan_info{1, {0}, 1, 63, 0, 0}};  // DC, then all of AC
    Bytes written = WriteJpeg(grey);
    Decoding plain = Decode(written);
    ASSERT_EQ(plain.outcome, kDecoded);
    struct Row {
        int repeats;
        DecodeOutcome outcome;
    } rows[] = {{0, kDecoded}, {10, kDecoded}, {98, kDecoded}, {99, kNotAPicture}, {5000, kNotAPicture}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.repeats << " repeats of the last scan");
        for (FitMode fit : {kFitNone, kFitCrop}) {
            Decoding decoding = Decode(RepeatLastScan(written, row.repeats), fit);
            EXPECT_EQ(decoding.outcome, row.outcome);
            if (row.outcome == kDecoded && fit == kFitNone) {
                EXPECT_EQ(decoding.samples, plain.samples);
            }
        }
    }
}

// Makes each allocation of a decoding fail in turn, from the first on,
// until one decoding needs no more than were let through. Each must end as
// out of memory with the picture left empty, or, where a library makes do
// with what it got (libjpeg asks again for a smaller block), with the very
// picture of a decoding where nothing failed.
void ExpectEveryFailedAllocationReported(const Bytes& file)
{
    Decoding undisturbed = Decode(file, kFitCrop);
    ASSERT_EQ(undisturbed.outcome, kDecoded);
    for (int successes = 0; successes < 1000; ++successes) {
        SCOPED_TRACE(testing::Message() << "the allocation after " << successes);
        int failedBefore = FailedAllocations();
        FailAllocationAfter(successes);
        DecodedPicture picture;
        DecodeOutcome outcome = DecodePicture(file.data(), file.size(), kFitCrop, &picture);
        FailAllocationAfter(-1);
        Decoding decoding = TakeDecoding(outcome, &picture);
        if (FailedAllocations() == failedBefore) {
            EXPECT_EQ(decoding.outcome, kDecoded);
            EXPECT_GT(successes, 0);
            return;
        }
        if (decoding.outcome == kDecoded) {
            EXPECT_EQ(decoding.samples, undisturbed.samples);
            EXPECT_EQ(decoding.orientation, undisturbed.orientation);
            EXPECT_EQ(decoding.iccProfile, undisturbed.iccProfile);
        } else {
            EXPECT_EQ(decoding.outcome, kDecodeOutOfMemory);
            EXPECT_TRUE(decoding.leftEmpty);
        }
    }
    ADD_FAILURE() << "a decoding that never ends without a failed allocation";
}

TEST(HostileInput, FailedAllocationIsOutOfMemory)
{
    PngPicture png;
    png.interlaced = true;
    png.colourType = PNG_COLOR_TYPE_PALETTE;
    png.bitDepth = 4;
    png.palette = {png_color{1, 2, 3}, png_color{255, 0, 0}};
    png.paletteAlpha = {128};
    png.iccProfile = SrgbProfileBytes();
    JpegPicture jpeg;
    jpeg.iccProfile = Bytes(300, 7);
    jpeg.app1Markers = {ExifBlock(3, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_0)};
    GifPicture gif = RedGif(6, 4);
    BmpPicture bmp;
    bmp.width = 4;
    bmp.height = 2;
    bmp.bitsPerPixel = 4;
    bmp.compression = 2;
    bmp.palette = Bytes(64, 9);
    bmp.pixelData = {4, 0x12, 0, 0, 4, 0x34, 0, 1};

    struct Row {
        const char* what;
        Bytes file;
    } rows[] = {
        {"PNG", WritePng(png)},
        {"JPEG", WriteJpeg(jpeg)},
        {"GIF", WriteGif(gif)},
        {"BMP", WriteBmp(bmp)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ExpectEveryFailedAllocationReported(row.file);
    }
}

// A wide-gamut profile, so that a picture taken as sRGB instead would show.
Bytes WideGamutProfile()
{
    cmsCIExyY white = {0.3127, 0.3290, 1};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return IccProfileBytes(profile);
}

// The whole way from a file to its database, every allocation failing in
// turn: each run ends with the memory alert, no line and no database, or
// with the very database of a run where nothing failed. A colour profile
// dropped, or an orientation forgotten, for want of memory would give
// another database.
TEST(HostileInput, AFailedAllocationAnywhereGivesTheMemoryAlertOrTheSameDatabase)
{
    PngPicture wide;
    wide.width = 40;
    wide.height = 30;
    wide.iccProfile = WideGamutProfile();
    JpegPicture phone;
    phone.width = 48;
    phone.height = 32;
    phone.iccProfile = WideGamutProfile();
    phone.app1Markers = {ExifBlock(6, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_0)};
    struct Row {
        const char* what;
        const char* name;
        Bytes file;
        bool dither;
    } rows[] = {
        {"a PNG with a wide-gamut profile", "wide.png", WritePng(wide), false},
        {"a phone's JPEG, turned and with a profile", "phone.jpg", WriteJpeg(phone), false},
        {"a GIF, dithered", "red.gif", WriteGif(RedGif(24, 16)), true},
    };
    std::string folder = MakeTempFolder();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string path = JoinPath(folder, row.name);
        std::string database = path.substr(0, path.rfind('.')) + ".pdb";
        WriteFileBytes(path, row.file);
        PictureOptions options = {kFitCrop, {255, 255, 255}, row.dither, false, kCentredSquare};
        ClearReports();
        ConvertPictureFile(path.c_str(), options, nullptr);
        ASSERT_EQ(g_loggedLines.size(), 1u);
        ASSERT_TRUE(g_alerts.empty());
        Bytes undisturbed = ReadFileBytes(database);
        ASSERT_EQ(undisturbed.size(), 25704u);
        bool ended = false;
        for (int successes = 0; successes < 2000 && !ended; ++successes) {
            SCOPED_TRACE(testing::Message() << "the allocation after " << successes);
            remove(database.c_str());
            ClearReports();
            int failedBefore = FailedAllocations();
            FailAllocationAfter(successes);
            ConvertPictureFile(path.c_str(), options, nullptr);
            FailAllocationAfter(-1);
            ended = FailedAllocations() == failedBefore;
            if (g_alerts.empty()) {
                EXPECT_EQ(g_loggedLines.size(), 1u);
                EXPECT_TRUE(ReadFileBytes(database) == undisturbed);
            } else {
                EXPECT_EQ(g_alerts.size(), 1u);
                EXPECT_TRUE(g_loggedLines.empty());
                EXPECT_FALSE(PathExists(database));
            }
        }
        EXPECT_TRUE(ended) << "a conversion that never ends without a failed allocation";
    }
    RemoveTempFolder(folder);
}

}  // namespace
