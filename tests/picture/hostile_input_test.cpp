// Input made to hurt: files of no format, sizes beyond the cap declared with
// nothing behind them (refused before anything is allocated for them), and
// allocations that fail anywhere along a decoding.

#include <gtest/gtest.h>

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
        {"PNG's signature alone", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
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
        EXPECT_EQ(decoding.outcome, kNotAPicture);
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
        {32768, 1, kNotAPicture},     {32769, 1, kPictureTooLarge},  {1, 32768, kNotAPicture},
        {1, -32768, kNotAPicture},    {1, -32769, kPictureTooLarge}, {10000, 10000, kNotAPicture},
        {10000, 10001, kPictureTooLarge}, {32768, 3051, kNotAPicture}, {32768, 3052, kPictureTooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        ResetLargestAllocation();
        EXPECT_EQ(Decode(BmpHeaderOnly(row.width, row.height), kFitCrop).outcome, row.outcome);
        EXPECT_LT(LargestAllocation(), kSmallAllocation);
    }
}

TEST(HostileInput, ProgressiveJpegBeyondLibjpegsMemoryIsTooLarge)
{
    // 10,000 x 9,000 keeps 90 million coefficients a component, 2 bytes
    // each: at full colour resolution 540 MB, beyond the 512 MiB libjpeg
    // gets; at 4:2:0, 270 MB, which it may take (and then finds no data).
    JpegPicture fullColour;
    fullColour.width = 16;
    fullColour.height = 16;
    fullColour.progressive = true;
    JpegPicture subsampled = fullColour;
    subsampled.fullChroma = false;
    JpegPicture baseline = fullColour;
    baseline.progressive = false;
    EXPECT_EQ(Decode(JpegHeaderOnly(fullColour, 10000, 9000), kFitCrop).outcome, kPictureTooLarge);
    EXPECT_EQ(Decode(JpegHeaderOnly(subsampled, 10000, 9000), kFitCrop).outcome, kNotAPicture);
    EXPECT_EQ(Decode(JpegHeaderOnly(baseline, 10000, 9000), kFitCrop).outcome, kNotAPicture);
}

// Makes each allocation of a decoding fail in turn, from the first on,
// until one decoding needs no more than were let through.
void ExpectEveryFailedAllocationReported(const Bytes& file)
{
    for (int successes = 0; successes < 1000; ++successes) {
        SCOPED_TRACE(testing::Message() << "the allocation after " << successes);
        int failedBefore = FailedAllocations();
        FailAllocationAfter(successes);
        DecodedPicture picture;
        DecodeOutcome outcome = DecodePicture(file.data(), file.size(), kFitCrop, &picture);
        FailAllocationAfter(-1);
        if (FailedAllocations() == failedBefore) {
            EXPECT_EQ(outcome, kDecoded);
            EXPECT_GT(successes, 0);
            FreeDecodedPicture(&picture);
            return;
        }
        EXPECT_EQ(outcome, kDecodeOutOfMemory);
        EXPECT_EQ(picture.samples, nullptr);
        EXPECT_EQ(picture.iccProfile, nullptr);
        if (outcome == kDecoded) FreeDecodedPicture(&picture);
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

}  // namespace
