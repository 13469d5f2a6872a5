// JPEG: its colour spaces, baseline and progressive, shrinking while
// decoding, the EXIF orientation, the ICC profile, and damaged files.

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "decoding.h"
#include "format_decoders.h"
#include "picture_writers.h"

namespace {

// At quality 100 with every component at full size, a picture whose 8 x 8
// blocks are each one colour comes back within this of what was written (the
// colour conversions' rounding).
const int kTolerance = 3;

// Checks one pixel of every block against the block's colour; `blockSide`
// is a block's size in samples (8 at full size, 1 at 1/8).
void ExpectBlockColours(const Decoding& decoding, int blockSide, int components)
{
    int mismatches = 0;
    // Starting half a block in takes samples near the middle, away from the edges: offsets 4, 12,
    // 20 for a side of 8, and every sample for a side of 1. A last block cut off before its middle
    // is not checked.
    for (int y = blockSide / 2; y < decoding.height; y += blockSide)
        for (int x = blockSide / 2; x < decoding.width; x += blockSide)
            for (int c = 0; c < components; ++c) {
                // Dividing by blockSide gives the block's number, so x = 12 at full size and x = 1
                // at 1/8 both expect the colour of block 1.
                int expected = int(PatternSample(x / blockSide, y / blockSide, c, 255));
                mismatches += std::abs(int(SampleAt(decoding, x, y, c)) - expected) > kTolerance;
            }
    EXPECT_EQ(mismatches, 0) << "samples further than " << kTolerance << " from the block's colour";
}

TEST(JpegDecoding, ColourSpacesBaselineAndProgressive)
{
    struct Row {
        const char* what;
        // What the encoder is handed, as against the colour space kept in the file. The pair
        // matters for YCbCr and YCCK, which are converted on the way in and must be converted
        // back.
        J_COLOR_SPACE input;
        J_COLOR_SPACE stored;
        bool adobeMarker;
        SampleLayout layout;
        // Expected for CMYK and YCCK when Adobe's marker is there. The samples themselves are
        // compared with the same pattern either way, so the decoder reports the inversion and does
        // not undo it.
        bool cmykInverted;
    } rows[] = {
        {"greyscale", JCS_GRAYSCALE, JCS_GRAYSCALE, true, kSamplesGrey, false},
        {"YCbCr", JCS_RGB, JCS_YCbCr, true, kSamplesRgb, false},
        {"RGB stored as RGB", JCS_RGB, JCS_RGB, true, kSamplesRgb, false},
        {"Adobe CMYK", JCS_CMYK, JCS_CMYK, true, kSamplesCmyk, true},
        {"Adobe YCCK", JCS_CMYK, JCS_YCCK, true, kSamplesCmyk, true},
        {"CMYK without Adobe's marker", JCS_CMYK, JCS_CMYK, false, kSamplesCmyk, false},
    };
    for (const Row& row : rows) {
        for (bool progressive : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (progressive ? ", progressive" : ", baseline"));
            JpegPicture picture;
            picture.input = row.input;
            picture.stored = row.stored;
            picture.adobeMarker = row.adobeMarker;
            picture.progressive = progressive;
            Decoding decoding = Decode(WriteJpeg(picture));
            ASSERT_EQ(decoding.outcome, kDecoded);
            EXPECT_EQ(decoding.layout, row.layout);
            EXPECT_EQ(decoding.cmykInverted, row.cmykInverted);
            EXPECT_EQ(decoding.bitsPerSample, 8);
            EXPECT_EQ(decoding.width, picture.width);
            EXPECT_EQ(decoding.height, picture.height);
            EXPECT_EQ(decoding.scaleEighths, 8);
            EXPECT_EQ(decoding.orientation, 1);
            ExpectBlockColours(decoding, 8, JpegComponents(row.input));
        }
    }
}

// The output side is 160, so the side being fitted must keep at least 320 samples. Among the
// scales 1/8, 2/8, 4/8 and 8/8 the smallest that does so is expected. At a width of 2552, 1/8
// gives 319, one too few, and 2/8 gives 638. The padded fit goes by the longer side, the cropped
// one by the shorter or by the given square.
TEST(JpegDecoding, ShrinksWhileTheFittedSideKeepsTwiceTheOutput)
{
    struct Row {
        int width, height;
        FitMode fit;
        // A square of 639 at 4/8 is 319.5, rounded up to 320, and passes; 638 gives 319, so
        // nothing is shrunk.
        int squareSide;    // of the square cropped; 0: the centred one
        int scaleEighths;  // expected
        int sampleWidth, sampleHeight;
    } rows[] = {
        {2560, 16, kFitPad, 0, 1, 320, 2},      // the longer side at 1/8 is exactly 320
        {2553, 16, kFitPad, 0, 1, 320, 2},      // libjpeg rounds a partial block up: 319.1 -> 320
        {2552, 16, kFitPad, 0, 2, 638, 4},      // 319 at 1/8 is too few
        {16, 2552, kFitPad, 0, 2, 4, 638},      // the longer side standing
        {2560, 1000, kFitCrop, 0, 4, 1280, 500},  // the shorter side: 125 and 250 are too few
        {2560, 1000, kFitPad, 0, 1, 320, 125},
        {639, 700, kFitCrop, 0, 4, 320, 350},
        {638, 700, kFitCrop, 0, 8, 638, 700},   // 319 at 1/2: no shrinking
        {2560, 2560, kFitNone, 0, 8, 2560, 2560},  // the exact conversion's checks see the whole picture
        // A square given: its side, not the picture's, is the one mapped to 160.
        {2560, 2560, kFitCrop, 0, 1, 320, 320},
        {2560, 2560, kFitCrop, 2560, 1, 320, 320},  // the centred square, given
        {2560, 2560, kFitCrop, 1280, 2, 640, 640},
        {2560, 2560, kFitCrop, 639, 4, 1280, 1280},
        {2560, 2560, kFitCrop, 638, 8, 2560, 2560},
        {2560, 2560, kFitPad, 600, 1, 320, 320},  // a square means nothing to the padded fit
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << ", fit " << row.fit << ", square side "
                                        << row.squareSide);
        JpegPicture picture;
        picture.width = row.width;
        picture.height = row.height;
        Decoding decoding = Decode(WriteJpeg(picture), row.fit, row.squareSide);
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.scaleEighths, row.scaleEighths);
        EXPECT_EQ(decoding.width, row.sampleWidth);
        EXPECT_EQ(decoding.height, row.sampleHeight);
        EXPECT_EQ(decoding.storedWidth, row.width);
        EXPECT_EQ(decoding.storedHeight, row.height);
        // A block of 8 pixels shrinks to as many samples as there are eighths, so scaleEighths
        // doubles as the block's side: at 2/8 each block is 2 x 2.
        ExpectBlockColours(decoding, row.scaleEighths, 3);
    }
}

// Compares just the first sample, with a wide margin. At 4:2:0 chroma is kept at half the width
// and height, so neighbouring blocks share it and the tolerance in ExpectBlockColours would not
// hold.
TEST(JpegDecoding, ProgressiveShrinksToo)
{
    JpegPicture picture;
    picture.width = 2560;
    picture.height = 40;
    picture.progressive = true;
    picture.fullChroma = false;  // libjpeg's usual 4:2:0
    picture.quality = 90;
    Decoding decoding = Decode(WriteJpeg(picture), kFitPad);
    ASSERT_EQ(decoding.outcome, kDecoded);
    EXPECT_EQ(decoding.scaleEighths, 1);
    EXPECT_EQ(decoding.width, 320);
    EXPECT_EQ(decoding.height, 5);
    // The marked block is pure red; at 4:2:0 and quality 90 its colour bleeds a little.
    EXPECT_NEAR(int(SampleAt(decoding, 0, 0, 0)), 255, 24);
    EXPECT_NEAR(int(SampleAt(decoding, 0, 0, 1)), 0, 24);
    EXPECT_NEAR(int(SampleAt(decoding, 0, 0, 2)), 0, 24);
}

TEST(JpegDecoding, ExifOrientation)
{
    // Lacks the Exif signature, so it has to be passed over and the search for an orientation
    // carried on to the next marker.
    Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', 0};
    // Has the six-byte Exif signature but no byte-order mark after it, so there is nothing to
    // parse and the orientation falls back to 1.
    Bytes notExif = {'E', 'x', 'i', 'f', 0, 0, 'n', 'o', ' ', 'T', 'I', 'F', 'F'};
    struct Row {
        const char* what;
        std::vector<Bytes> markers;
        int orientation;
    };
    // Values outside 1 to 8, and one found only in IFD 1, which describes the thumbnail, must
    // count as 1.
    std::vector<Row> rows = {
        {"none", {}, 1},
        {"invalid 0", {ExifBlock(0, EXIF_BYTE_ORDER_MOTOROLA, EXIF_IFD_0)}, 1},
        {"invalid 9", {ExifBlock(9, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_0)}, 1},
        {"only the thumbnail's", {ExifBlock(6, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_1)}, 1},
        {"an EXIF header with no TIFF structure", {notExif}, 1},
        {"after an XMP block", {xmp, ExifBlock(8, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_0)}, 8},
    };
    // Read in the wrong byte order a value falls far out of range, as 6 turns into 0x0600, and
    // would come back as 1. Hence both orders are tried for all eight.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        rows.push_back({"big-endian", {ExifBlock(orientation, EXIF_BYTE_ORDER_MOTOROLA, EXIF_IFD_0)}, orientation});
        rows.push_back({"little-endian", {ExifBlock(orientation, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_0)}, orientation});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.what << ", orientation " << row.orientation);
        JpegPicture picture;
        picture.app1Markers = row.markers;
        Decoding decoding = Decode(WriteJpeg(picture), kFitCrop);
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.orientation, row.orientation);
        EXPECT_EQ(decoding.width, picture.width);  // the samples as stored, not turned
        EXPECT_EQ(decoding.height, picture.height);
    }
}

TEST(JpegDecoding, IccProfileComesThroughByteForByte)
{
    Bytes small = SrgbProfileBytes();
    // One marker segment holds 65535 bytes, of which 2 are its length and 14 the ICC header,
    // leaving 65519. The profile therefore goes out as 65519 and 34481 bytes and has to be joined
    // again.
    Bytes large(100000);  // more than one marker holds: libjpeg splits it in two
    // Adding i / 256 keeps the bytes from repeating every 256, so swapped or shifted pieces show.
    for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t(i * 131 + i / 256);

    for (const Bytes& profile : {small, large}) {
        SCOPED_TRACE(testing::Message() << profile.size() << " bytes");
        JpegPicture picture;
        picture.iccProfile = profile;
        Decoding decoding = Decode(WriteJpeg(picture));
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.iccProfile, profile);
    }
    EXPECT_TRUE(Decode(WriteJpeg(JpegPicture())).iccProfile.empty());
}

// IccChunk takes the chunk's number, the count and the data. A profile is wanted only when the
// numbers 1 to count each occur once, agree on the count and bring some data; otherwise it stays
// empty while the picture still decodes.
TEST(JpegDecoding, IccChunksJoinedInOrderOrTheProfileIgnored)
{
    Bytes first = {1, 2, 3, 4, 5}, second = {6, 7, 8}, third = {9};
    Bytes joined = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Row {
        const char* what;
        std::vector<Bytes> chunks;
        Bytes profile;  // expected; empty: none
    } rows[] = {
        {"three chunks in order", {IccChunk(1, 3, first), IccChunk(2, 3, second), IccChunk(3, 3, third)}, joined},
        {"three chunks out of order", {IccChunk(3, 3, third), IccChunk(1, 3, first), IccChunk(2, 3, second)}, joined},
        {"among markers of other kinds",
         {{'X', 'M', 'P'}, IccChunk(1, 2, first), {'I', 'C', 'C'}, IccChunk(2, 2, Bytes(second.begin(), second.end()))},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"a chunk missing", {IccChunk(1, 3, first), IccChunk(3, 3, third)}, {}},
        {"a chunk repeated", {IccChunk(1, 2, first), IccChunk(2, 2, second), IccChunk(2, 2, second)}, {}},
        {"the counts disagree", {IccChunk(1, 2, first), IccChunk(2, 3, second)}, {}},
        {"numbered 0", {IccChunk(0, 1, first)}, {}},
        {"numbered beyond the count", {IccChunk(1, 1, first), IccChunk(2, 1, second)}, {}},
        {"a count of 0", {IccChunk(1, 0, first)}, {}},
        {"only empty chunks", {IccChunk(1, 2, {}), IccChunk(2, 2, {})}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        JpegPicture picture;
        picture.app2Markers = row.chunks;
        Decoding decoding = Decode(WriteJpeg(picture));
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.iccProfile, row.profile);
        ExpectBlockColours(decoding, 8, 3);
    }
}

// Each marker is passed over once: a file of a million bytes of markers
// decodes as quickly as any other of that size.
TEST(JpegDecoding, FloodsOfMarkers)
{
    // With the 4-byte markers that makes 960,000 bytes, with the 18-byte ICC chunk 4,320,000.
    const int kFlood = 240000;
    Bytes profile = SrgbProfileBytes();
    struct Row {
        const char* what;
        // A marker's length counts its own two bytes, so 00 02 is an empty one, and 00 10 leaves
        // 14 bytes for the ICC signature, number 1 and count 1, with no profile data.
        Bytes marker;  // repeated kFlood times right after the start of image
        int orientation;
        bool profileKept;
    } rows[] = {
        {"empty APP1 markers", {0xFF, 0xE1, 0x00, 0x02}, 6, true},
        {"empty APP2 markers", {0xFF, 0xE2, 0x00, 0x02}, 6, true},
        {"one ICC chunk over and over: repeated, so the profile is ignored",
         {0xFF, 0xE2, 0x00, 0x10, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1}, 6, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        JpegPicture picture;
        picture.app1Markers = {ExifBlock(6, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_0)};
        picture.iccProfile = profile;
        Bytes file = WriteJpeg(picture);
        Bytes flood;
        for (int i = 0; i < kFlood; ++i) flood.insert(flood.end(), row.marker.begin(), row.marker.end());
        // Two bytes in is right behind the start-of-image marker, so the flood comes before the
        // real EXIF and ICC markers and the decoder has to get through it to find them.
        file.insert(file.begin() + 2, flood.begin(), flood.end());
        Decoding decoding = Decode(file, kFitCrop);
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.orientation, row.orientation);
        EXPECT_EQ(decoding.iccProfile, row.profileKept ? profile : Bytes());
        ExpectBlockColours(decoding, 8, 3);
    }
}

// The decoder tells libjpeg's messages apart by their codes; each code it
// names is looked up here by its text in the library's own table, so that a
// code compiled to another number than the library's shows.
TEST(JpegDecoding, MessagesToldApartByTheLibrarysOwnCodes)
{
    struct Row {
        const char* text;
        // Whether the message is taken as an error that stopped libjpeg or as a warning it carried
        // on from.
        bool failed;
        DecodeOutcome outcome;
    } rows[] = {
        {"Insufficient memory (case %d)", true, kDecodeOutOfMemory},
        {"Maximum supported image dimension is %u pixels", true, kPictureTooLarge},
        {"Backing store not supported", true, kPictureTooLarge},
        {"Corrupt JPEG data: %u extraneous bytes before marker 0x%02x", false, kDecoded},
        {"Warning: unknown JFIF revision number %d.%02d", false, kDecoded},
        {"Unknown Adobe color transform code %d", false, kDecoded},
    };
    jpeg_error_mgr library;
    jpeg_std_error(&library);
    ASSERT_GT(library.last_jpeg_message, 100);
    int found[sizeof rows / sizeof rows[0]] = {};
    for (int code = 0; code <= library.last_jpeg_message; ++code) {
        const char* text = library.jpeg_message_table[code];
        const Row* named = nullptr;
        for (const Row& row : rows)
            if (strcmp(text, row.text) == 0) named = &row;
        if (named) ++found[named - rows];
        for (bool failed : {true, false}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " \"" << text << "\", " << (failed ? "failed" : "warned"));
            // A named message keeps its outcome only in its own role: "Insufficient memory" as a
            // warning is kNotAPicture, like a code that no row names.
            DecodeOutcome expected = named && named->failed == failed ? named->outcome : kNotAPicture;
            EXPECT_EQ(JpegMessageOutcome(code, failed), expected);
        }
    }
    // A count of 0 means the library words the message differently, so its row was not compared
    // with any code; above 1 the text does not settle which code is meant.
    for (const Row& row : rows) EXPECT_EQ(found[&row - rows], 1) << row.text;
}

TEST(JpegDecoding, DamagedIsNotAPictureAndCutShortIsToldApart)
{
    JpegPicture baseline;
    baseline.width = 64;
    baseline.height = 48;
    baseline.quality = 90;
    // Noise, so that the scan is most of the file and the cuts below fall in it.
    uint32_t noise = 12345;
    baseline.samples.resize(size_t(64) * 48 * 3);
    // A linear congruential generator, wrapping modulo 2 to the 32. The top byte is taken because
    // the low bits of such a generator repeat quickly, and the constant start gives the same
    // samples on each run.
    for (uint8_t& sample : baseline.samples) sample = uint8_t((noise = noise * 1103515245u + 12345u) >> 24);
    Bytes file = WriteJpeg(baseline);
    JpegPicture progressive = baseline;
    progressive.progressive = true;
    Bytes progressiveFile = WriteJpeg(progressive);
    const Bytes kEndOfImage = {0xFF, 0xD9};

    struct Row {
        const char* what;
        Bytes file;
        DecodeOutcome outcome;
    };
    // Three quarters of the file followed by a proper end marker. The data runs out at a marker
    // and not at the end of the file, so this counts as damage, kNotAPicture, where the same cut
    // without the marker is kCutShort.
    Bytes halfAndEnd(file.begin(), file.begin() + file.size() * 3 / 4);
    halfAndEnd.insert(halfAndEnd.end(), kEndOfImage.begin(), kEndOfImage.end());
    // Takes off the two-byte end marker, adds three bytes and puts it back. None of the three is
    // FF, so they cannot start a marker; libjpeg warns of them as extraneous and the pixels are
    // unaffected.
    Bytes junkBeforeEnd(file.begin(), file.end() - 2);
    for (uint8_t junk : {0x12, 0x34, 0x56}) junkBeforeEnd.push_back(junk);
    junkBeforeEnd.insert(junkBeforeEnd.end(), kEndOfImage.begin(), kEndOfImage.end());
    std::vector<Row> rows = {
        {"only the start marker", Bytes(file.begin(), file.begin() + 3), kCutShort},
        {"cut inside the headers", Bytes(file.begin(), file.begin() + 100), kCutShort},
        {"cut inside the scan", Bytes(file.begin(), file.begin() + file.size() * 3 / 4), kCutShort},
        {"without the end marker", Bytes(file.begin(), file.end() - 2), kCutShort},
        {"the scan ends early at the end marker: damaged, not cut", halfAndEnd, kNotAPicture},
        {"progressive, cut inside its scans",
         Bytes(progressiveFile.begin(), progressiveFile.begin() + progressiveFile.size() * 3 / 4), kCutShort},
        {"bytes of junk before the end marker: every pixel is there", junkBeforeEnd, kDecoded},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Decoding decoding = Decode(row.file, kFitCrop);
        EXPECT_EQ(decoding.outcome, row.outcome);
        // Ties the two together: empty exactly when decoding did not succeed.
        EXPECT_EQ(decoding.leftEmpty, row.outcome != kDecoded);
    }
}

}  // namespace
