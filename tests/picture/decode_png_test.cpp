// PNG: every colour type and depth, transparency, interlacing, the ICC
// profile, and files that are damaged or cut short.

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>
#include <zlib.h>

#include "decoding.h"
#include "picture_writers.h"

namespace {

// The factors 37, 91 and 13 spread the colours out: entry 1 is {37, 91, 242}. As 37 is odd, no two
// of up to 256 entries share a red value before the last is overwritten, so a wrongly looked-up
// index gives a wrong colour.
std::vector<png_color> TestPalette(int entries)
{
    std::vector<png_color> palette;
    for (int i = 0; i < entries; ++i)
        palette.push_back(png_color{uint8_t(i * 37 % 256), uint8_t(i * 91 % 256), uint8_t(255 - i * 13 % 256)});
    if (entries > 0) palette[size_t(entries) - 1] = png_color{255, 0, 0};  // the marked pixel's colour
    return palette;
}

// What a decoder must give for the picture, worked out from the stored
// samples: palettes looked up, grey below 8 bits scaled to 0 … 255, tRNS made
// an alpha sample.
std::vector<uint32_t> ExpectedSamples(const PngPicture& picture)
{
    std::vector<uint32_t> stored = PngSamples(picture), expected;
    int channels = PngChannels(picture.colourType);
    // Alpha for an opaque pixel: 65535 at 16 bits, otherwise 255, since shallower samples have
    // been scaled to 8 bits by then.
    uint32_t maximum = (1u << (picture.bitDepth == 16 ? 16 : 8)) - 1;
    // One pixel a step; a palette picture has a single stored sample per pixel, its index.
    for (size_t i = 0; i < stored.size(); i += channels) {
        const uint32_t* pixel = &stored[i];
        if (picture.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_color colour = picture.palette[pixel[0]];
            expected.insert(expected.end(), {colour.red, colour.green, colour.blue});
            // A tRNS chunk may hold fewer entries than the palette, and the colours past its end
            // are opaque. Without the chunk no alpha is added, so the pixel stays at three
            // samples.
            if (!picture.paletteAlpha.empty())
                expected.push_back(pixel[0] < picture.paletteAlpha.size() ? picture.paletteAlpha[pixel[0]] : 255);
            continue;
        }
        // The division is exact because 1, 3 and 15 all divide 255: a 2-bit sample of 2 becomes 2
        // * 255 / 3 = 170, a 4-bit 5 becomes 85.
        for (int c = 0; c < channels; ++c)
            expected.push_back(picture.bitDepth < 8 ? pixel[c] * 255 / ((1u << picture.bitDepth) - 1) : pixel[c]);
        if (!picture.hasTransparentColour) continue;
        const png_color_16& key = picture.transparentColour;
        // The key is matched against the samples as stored, not the scaled ones: for 2-bit grey it
        // lies in 0 to 3, so comparing after the scaling would miss it.
        bool transparent = picture.colourType == PNG_COLOR_TYPE_GRAY
                               ? pixel[0] == key.gray
                               : pixel[0] == key.red && pixel[1] == key.green && pixel[2] == key.blue;
        expected.push_back(transparent ? 0 : maximum);
    }
    return expected;
}

struct ColourTypeRow {
    const char* what;
    int colourType;
    int bitDepth;
    // 0 for the types that carry no palette.
    int paletteEntries;
    SampleLayout layout;
};

// The layout is that of the decoded samples, so palette rows expect RGB. The 4-bit and 8-bit
// palettes are shorter than their depth allows, 11 of 16 and 200 of 256 entries.
const ColourTypeRow kColourTypes[] = {
    {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, 0, kSamplesGrey},
    {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2, 0, kSamplesGrey},
    {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4, 0, kSamplesGrey},
    {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, 0, kSamplesGrey},
    {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, 0, kSamplesGrey},
    {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0, kSamplesGreyAlpha},
    {"grey and alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 0, kSamplesGreyAlpha},
    {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, 0, kSamplesRgb},
    {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, 0, kSamplesRgb},
    {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, kSamplesRgba},
    {"RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, 0, kSamplesRgba},
    {"palette 1-bit", PNG_COLOR_TYPE_PALETTE, 1, 2, kSamplesRgb},
    {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2, 4, kSamplesRgb},
    {"palette 4-bit", PNG_COLOR_TYPE_PALETTE, 4, 11, kSamplesRgb},
    {"palette 8-bit", PNG_COLOR_TYPE_PALETTE, 8, 200, kSamplesRgb},
};

// Holds for pictures without an ICC profile or any scaling, since it expects an empty profile and
// the stored size unchanged. The ASSERT leaves only this helper, so the calling loop still goes on
// to its next row.
void ExpectDecodedAs(const PngPicture& picture, SampleLayout layout)
{
    Decoding decoding = Decode(WritePng(picture));
    ASSERT_EQ(decoding.outcome, kDecoded);
    EXPECT_EQ(decoding.layout, layout);
    // Depths 1, 2 and 4 are expected widened to 8 bits; 16 bits must not be cut down.
    EXPECT_EQ(decoding.bitsPerSample, picture.bitDepth == 16 ? 16 : 8);
    EXPECT_EQ(decoding.width, picture.width);
    EXPECT_EQ(decoding.height, picture.height);
    EXPECT_EQ(decoding.storedWidth, picture.width);
    EXPECT_EQ(decoding.storedHeight, picture.height);
    // Eight eighths, which is full size, as Decode is called with its default of no fitting.
    EXPECT_EQ(decoding.scaleEighths, 8);
    EXPECT_EQ(decoding.orientation, 1);
    EXPECT_TRUE(decoding.iccProfile.empty());
    EXPECT_EQ(decoding.samples, ExpectedSamples(picture));
}

TEST(PngDecoding, EveryColourTypeAndDepthPlainAndInterlaced)
{
    for (const ColourTypeRow& row : kColourTypes) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (interlaced ? ", interlaced" : ""));
            PngPicture picture;
            // At depths 1, 2 and 4 a row takes 13, 26 and 52 bits, none of them a whole number of
            // bytes.
            picture.width = 13;  // every Adam7 pass has pixels, and rows end inside a byte
            picture.height = 9;
            picture.colourType = row.colourType;
            picture.bitDepth = row.bitDepth;
            picture.interlaced = interlaced;
            if (row.paletteEntries) picture.palette = TestPalette(row.paletteEntries);
            ExpectDecodedAs(picture, row.layout);
        }
    }
}

TEST(PngDecoding, TransparencyChunkBecomesAlpha)
{
    struct Row {
        const char* what;
        int colourType;
        int bitDepth;
        SampleLayout layout;
    } rows[] = {
        {"palette, fewer alpha entries than colours", PNG_COLOR_TYPE_PALETTE, 4, kSamplesRgba},
        {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2, kSamplesGreyAlpha},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, kSamplesGreyAlpha},
        {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, kSamplesRgba},
        {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, kSamplesRgba},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PngPicture picture;
        picture.colourType = row.colourType;
        picture.bitDepth = row.bitDepth;
        if (row.colourType == PNG_COLOR_TYPE_PALETTE) {
            picture.palette = TestPalette(16);
            // Covers entries 0 to 3 with clear, half, opaque and nearly clear; entries 4 to 15
            // have no alpha stored and must come out as 255.
            picture.paletteAlpha = {0, 128, 255, 7};
        } else {
            // The key is a colour the pattern has, so that some pixels are transparent.
            std::vector<uint32_t> samples = PngSamples(picture);
            // The first sample of the fourth pixel: index 3 for grey, 9 for RGB.
            int at = 3 * PngChannels(row.colourType);
            picture.hasTransparentColour = true;
            // All four fields are filled whatever the type. For grey, green and blue pick up the
            // next two pixels' samples, which does no harm because ExpectedSamples then compares
            // gray alone.
            picture.transparentColour.gray = uint16_t(samples[at]);
            picture.transparentColour.red = uint16_t(samples[at]);
            picture.transparentColour.green = uint16_t(samples[at + 1]);
            picture.transparentColour.blue = uint16_t(samples[at + 2]);
        }
        ExpectDecodedAs(picture, row.layout);
    }
}

TEST(PngDecoding, OnePixel)
{
    PngPicture picture;
    picture.width = 1;
    picture.height = 1;
    picture.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    picture.bitDepth = 16;
    picture.samples = {0xBEEF, 0x1234};  // two bytes that differ, so a byte swap shows
    Decoding decoding = Decode(WritePng(picture));
    ASSERT_EQ(decoding.outcome, kDecoded);
    EXPECT_EQ(decoding.layout, kSamplesGreyAlpha);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(decoding.samples, (std::vector<uint32_t>{0xBEEF, 0x1234}));
}

TEST(PngDecoding, IccProfileComesThroughByteForByte)
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    // Each profile's colour space fits its picture, grey with grey and RGB with RGB, because
    // libpng turns down a profile that does not suit the colour type.
    struct Row {
        const char* what;
        int colourType;
        Bytes profile;
    } rows[] = {
        {"RGB with an sRGB profile", PNG_COLOR_TYPE_RGB, SrgbProfileBytes()},
        {"grey with a grey profile", PNG_COLOR_TYPE_GRAY, IccProfileBytes(cmsCreateGrayProfile(cmsD50_xyY(), gamma))},
    };
    // The curve is needed until the rows are filled, since the grey profile is built from it
    // there; the rows hold only bytes.
    cmsFreeToneCurve(gamma);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PngPicture picture;
        picture.colourType = row.colourType;
        picture.iccProfile = row.profile;
        Decoding decoding = Decode(WritePng(picture));
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.iccProfile, row.profile);
    }
}

// Offset and name of each chunk, from the signature on.
struct Chunk {
    // Where the chunk's length field starts; its type is at offset + 4, its data at offset + 8 and
    // its CRC at offset + 8 + length.
    size_t offset;
    std::string type;
    // Counts the data alone; the whole chunk takes 12 bytes more.
    size_t length;
};

std::vector<Chunk> Chunks(const Bytes& file)
{
    std::vector<Chunk> chunks;
    // Starts past the 8-byte signature, and stops when fewer than the 12 bytes of an empty chunk
    // are left. IHDR at 8 with 13 bytes of data puts the next chunk at 8 + 12 + 13 = 33.
    for (size_t at = 8; at + 12 <= file.size();) {
        size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
        chunks.push_back(Chunk{at, std::string(file.begin() + at + 4, file.begin() + at + 8), length});
        at += 12 + length;
    }
    return chunks;
}

// The result refers into `chunks`, so a caller that passes a temporary must copy it within the
// same statement.
const Chunk& Find(const std::vector<Chunk>& chunks, const std::string& type)
{
    for (const Chunk& chunk : chunks)
        if (chunk.type == type) return chunk;
    // Static, so that the reference outlives the call. The failure is recorded without stopping
    // the test, because gtest's fatal assertions need a function returning void.
    static const Chunk none = {0, "", 0};
    ADD_FAILURE() << "no " << type << " chunk";
    return none;
}

// Sets a chunk's CRC to match its bytes again.
void FixCrc(Bytes* file, const Chunk& chunk)
{
    // The CRC covers the type and the data but not the length field, hence the start at offset + 4
    // and the 4 added to the length. The chunk must still have the place and length it had when it
    // was listed.
    uLong crc = crc32(0, &(*file)[chunk.offset + 4], uInt(chunk.length + 4));
    for (int i = 0; i < 4; ++i) (*file)[chunk.offset + 8 + chunk.length + i] = uint8_t(crc >> (24 - 8 * i));
}

// A chunk of this type and data, its CRC worked out.
Bytes PngChunk(const char* type, const Bytes& data)
{
    // Four bytes each for length, type and CRC around the data, with the numbers stored high byte
    // first.
    Bytes chunk(12 + data.size());
    for (int i = 0; i < 4; ++i) chunk[i] = uint8_t(data.size() >> (24 - 8 * i));
    memcpy(&chunk[4], type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    uLong crc = crc32(0, &chunk[4], uInt(data.size() + 4));
    for (int i = 0; i < 4; ++i) chunk[8 + data.size() + i] = uint8_t(crc >> (24 - 8 * i));
    return chunk;
}

// `keyword` and its 0, then `head`, then `bytes` deflated.
Bytes WithCompressed(const char* keyword, const Bytes& head, const Bytes& bytes)
{
    Bytes data(keyword, keyword + strlen(keyword) + 1);
    // What lies between the keyword and the stream differs by chunk. zTXt and iCCP have one byte,
    // the compression method 0; iTXt has a flag of 1 for compressed, the method, and the closing 0
    // of an empty language tag and of an empty translated keyword.
    data.insert(data.end(), head.begin(), head.end());
    uLongf size = compressBound(uLong(bytes.size()));
    Bytes deflated(size);
    // `size` goes in as the room available and comes back as the length used, so only that many
    // bytes are appended below.
    EXPECT_EQ(compress2(deflated.data(), &size, bytes.data(), uLong(bytes.size()), 9), Z_OK);
    data.insert(data.end(), deflated.begin(), deflated.begin() + long(size));
    return data;
}

// Chunks that inflate to megabytes each, a thousand of them: none is
// inflated that the decoder does not use, so such a file takes no longer than
// any other of its size.
TEST(PngDecoding, FloodsOfChunks)
{
    const int kFlood = 1000;
    // Inflating it for every one of the repeated chunks would come to 9 GB for one file.
    Bytes nineMegabytes(9000000, 'x');
    // A profile as long as libpng takes one, its header as libpng checks it.
    Bytes largeProfile = SrgbProfileBytes();
    largeProfile.resize(7900000);
    // An ICC profile opens with its own size, high byte first, which the resize has made out of
    // date.
    for (int i = 0; i < 4; ++i) largeProfile[i] = uint8_t(largeProfile.size() >> (24 - 8 * i));
    struct Row {
        const char* what;
        Bytes chunk;  // repeated kFlood times after IHDR
        // Whether the picture's own profile, which follows the flood in the file, is still to be
        // given.
        bool profileKept;
    } rows[] = {
        {"zTXt", PngChunk("zTXt", WithCompressed("Comment", {0}, nineMegabytes)), true},
        {"compressed iTXt", PngChunk("iTXt", WithCompressed("Comment", {1, 0, 0, 0}, nineMegabytes)), true},
        {"iCCP, which the format allows once: every profile ignored",
         PngChunk("iCCP", WithCompressed("large", {0}, largeProfile)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PngPicture picture;
        picture.iccProfile = SrgbProfileBytes();
        Bytes file = WritePng(picture);
        Bytes flood;
        for (int i = 0; i < kFlood; ++i) flood.insert(flood.end(), row.chunk.begin(), row.chunk.end());
        // IHDR takes 25 bytes: 12 around its 13 bytes of data. It must remain the first chunk, so
        // the flood goes in right behind it.
        const size_t kAfterHeader = 8 + 25;  // the signature and IHDR
        file.insert(file.begin() + kAfterHeader, flood.begin(), flood.end());
        Decoding decoding = Decode(file);
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.iccProfile, row.profileKept ? picture.iccProfile : Bytes());
        EXPECT_EQ(decoding.samples, ExpectedSamples(picture));
    }
}

// Each row spoils a copy of one good file in one way. A file that merely ends too soon after its
// signature must give kCutShort, while one that is complete but wrong must give kNotAPicture.
TEST(PngDecoding, DamagedIsNotAPictureAndCutShortIsToldApart)
{
    PngPicture picture;
    picture.width = 40;
    picture.height = 30;
    picture.compressionLevel = 0;  // stored: a changed byte leaves the stream whole, only its checksum fails
    Bytes file = WritePng(picture);
    std::vector<Chunk> chunks = Chunks(file);
    const Chunk data = Find(chunks, "IDAT");
    const Chunk end = Find(chunks, "IEND");
    // Halfway through the data; the 8 skips the length and type fields.
    size_t middle = data.offset + 8 + data.length / 2;

    struct Row {
        const char* what;
        Bytes file;
        DecodeOutcome outcome;
    };
    std::vector<Row> rows;
    // Without its whole signature a file is not known for a PNG at all.
    rows.push_back({"cut inside the signature", Bytes(file.begin(), file.begin() + 6), kNotAPicture});
    // 20 bytes are the signature, IHDR's length and type, and the first 4 of its 13 data bytes.
    rows.push_back({"cut inside IHDR", Bytes(file.begin(), file.begin() + 20), kCutShort});
    rows.push_back({"cut inside the image data", Bytes(file.begin(), file.begin() + middle), kCutShort});
    // All the image data is there, yet the missing end chunk alone must count as cut short.
    rows.push_back({"without IEND", Bytes(file.begin(), file.begin() + end.offset), kCutShort});
    rows.push_back({"without the last byte of IEND's CRC", Bytes(file.begin(), file.end() - 1), kCutShort});
    Bytes badCrc = file;
    badCrc[data.offset + 8 + data.length] ^= 0x01;  // the first byte of IDAT's CRC
    rows.push_back({"image data with a wrong CRC", badCrc, kNotAPicture});
    Bytes badChecksum = file;
    badChecksum[middle] ^= 0x10;
    // Without this the CRC would already fail, as in the row before, and zlib's own check would go
    // untested.
    FixCrc(&badChecksum, data);
    rows.push_back({"image data changed under a right CRC: zlib's checksum fails", badChecksum, kNotAPicture});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Decoding decoding = Decode(row.file);
        EXPECT_EQ(decoding.outcome, row.outcome);
        // Decode fills the picture with junk beforehand, so this holds only if the failing decoder
        // reset every field.
        EXPECT_TRUE(decoding.leftEmpty);
    }
    // The unspoilt file decodes, so the failures above come from the damage and not from the
    // picture.
    EXPECT_EQ(Decode(file).outcome, kDecoded);
}

TEST(PngDecoding, DamagedAncillaryChunkIsDroppedAndThePictureKept)
{
    PngPicture picture;
    picture.iccProfile = SrgbProfileBytes();
    Bytes file = WritePng(picture);
    // Copied, not bound to a reference, since the list of chunks is gone at the end of this
    // statement.
    const Chunk profile = Find(Chunks(file), "iCCP");
    // The profile's data stays intact, so an empty result can only come from the CRC check. The
    // same damage to IDAT makes the whole file fail.
    file[profile.offset + 8 + profile.length] ^= 0x01;  // its CRC
    Decoding decoding = Decode(file);
    ASSERT_EQ(decoding.outcome, kDecoded);
    EXPECT_TRUE(decoding.iccProfile.empty());
    EXPECT_EQ(decoding.samples, ExpectedSamples(picture));
}

}  // namespace
