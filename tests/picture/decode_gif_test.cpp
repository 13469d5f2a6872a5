// GIF: the first frame on its logical screen, its colour maps and
// transparency, interlacing, animations, and files cut short.

#include <gtest/gtest.h>

#include "decoding.h"
#include "picture_writers.h"

namespace {

// Writes GIF files through WriteGif and checks the decoded screen against one composed here.
// Colours and PatternFrame make the parts of a GifPicture, and ExpectedScreen draws its first
// frame from that same structure. Where a file's bytes are altered after writing, the tests either
// change the structure to match or expect a failure. Those edits rest on the format's fixed
// layout: a 6-byte signature and a 7-byte screen descriptor, then the global colour map at byte
// 13.
std::vector<GifColorType> Colours(int count, int seed)
{
    std::vector<GifColorType> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(GifColorType{uint8_t(i * 53 + seed), uint8_t(i * 101 + 2 * seed), uint8_t(255 - i * 29)});
    if (count > 0) colours[size_t(count) - 1] = GifColorType{255, 0, 0};  // the marked pixel's colour
    return colours;
}

// Rows are listed top first even for a frame later marked interlaced; the reordering is left to
// the writer. The colours argument must be at least 1 and fit the map in use, since the highest
// index asked for is colours - 1.
GifFrame PatternFrame(int left, int top, int width, int height, int colours)
{
    GifFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.indices.push_back(uint8_t(PatternSample(x, y, 0, colours - 1)));
    return frame;
}

// The RGBA screen a viewer shows for the first frame, worked out here.
std::vector<uint32_t> ExpectedScreen(const GifPicture& picture)
{
    const GifFrame& frame = picture.frames[0];
    // A frame's own map replaces the global one whole; the two are not mixed.
    const std::vector<GifColorType>& colours = frame.localColours.empty() ? picture.globalColours : frame.localColours;
    // Zeros make the screen transparent black, which is what stays wherever the frame does not
    // draw.
    std::vector<uint32_t> screen(size_t(picture.screenWidth) * picture.screenHeight * 4, 0);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            int index = frame.indices[size_t(y) * frame.width + x];
            int screenX = frame.left + x, screenY = frame.top + y;
            if (index == frame.transparentIndex || screenX >= picture.screenWidth || screenY >= picture.screenHeight)
                continue;
            // Four samples a pixel: a frame placed at 6, 4 on a 20-wide screen starts at (4 * 20 +
            // 6) * 4 = 344.
            uint32_t* pixel = &screen[(size_t(screenY) * picture.screenWidth + screenX) * 4];
            pixel[0] = colours[index].Red;
            pixel[1] = colours[index].Green;
            pixel[2] = colours[index].Blue;
            pixel[3] = 255;
        }
    return screen;
}

TEST(GifDecoding, FirstFrameOnItsScreen)
{
    struct Row {
        const char* what;
        GifPicture picture;
    };
    std::vector<Row> rows;
    GifPicture whole;
    whole.screenWidth = 11;
    whole.screenHeight = 9;
    whole.globalColours = Colours(16, 0);
    whole.frames = {PatternFrame(0, 0, 11, 9, 16)};
    rows.push_back({"a global colour map, the frame filling the screen", whole});

    GifPicture local = whole;
    local.frames[0].localColours = Colours(32, 7);
    local.frames[0] = PatternFrame(0, 0, 11, 9, 32);
    // PatternFrame returns a frame without a local map, so the map is set after it. Indices up to
    // 31 overrun the 16 global colours, which shows up a decoder that picks the wrong map.
    local.frames[0].localColours = Colours(32, 7);
    rows.push_back({"a local colour map before the global one", local});

    GifPicture onlyLocal = local;
    onlyLocal.globalColours.clear();
    rows.push_back({"a local colour map alone", onlyLocal});

    GifPicture interlaced = whole;
    // Interlacing stores rows 0, 8, 16, then 4, 12, then 2, 6, 10, 14, 18, then the odd ones.
    interlaced.screenHeight = 19;  // rows in all four passes
    interlaced.frames = {PatternFrame(0, 0, 11, 19, 16)};
    interlaced.frames[0].interlaced = true;
    rows.push_back({"interlaced rows", interlaced});

    GifPicture transparent = whole;
    transparent.frames[0].transparentIndex = 4;
    rows.push_back({"a transparent index", transparent});

    GifPicture placed = whole;
    placed.screenWidth = 20;
    placed.screenHeight = 15;
    placed.frames = {PatternFrame(6, 4, 9, 7, 16)};
    rows.push_back({"a frame inside a larger screen: the rest transparent", placed});

    GifPicture twoColours = whole;
    twoColours.globalColours = Colours(2, 3);
    twoColours.frames = {PatternFrame(0, 0, 11, 9, 2)};
    rows.push_back({"two colours", twoColours});

    GifPicture onePixel;
    onePixel.screenWidth = 1;
    onePixel.screenHeight = 1;
    onePixel.globalColours = Colours(2, 5);
    onePixel.frames = {PatternFrame(0, 0, 1, 1, 2)};
    rows.push_back({"one pixel", onePixel});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Decoding decoding = Decode(WriteGif(row.picture));
        ASSERT_EQ(decoding.outcome, kDecoded);
        EXPECT_EQ(decoding.layout, kSamplesRgba);
        EXPECT_EQ(decoding.bitsPerSample, 8);
        EXPECT_EQ(decoding.width, row.picture.screenWidth);
        EXPECT_EQ(decoding.height, row.picture.screenHeight);
        EXPECT_EQ(decoding.storedWidth, row.picture.screenWidth);
        EXPECT_EQ(decoding.scaleEighths, 8);
        EXPECT_EQ(decoding.orientation, 1);
        EXPECT_EQ(decoding.samples, ExpectedScreen(row.picture));
    }
}

TEST(GifDecoding, AnimationGivesItsFirstFrame)
{
    GifPicture animation;
    animation.screenWidth = 8;
    animation.screenHeight = 6;
    animation.globalColours = Colours(8, 1);
    animation.frames = {PatternFrame(0, 0, 8, 6, 8), PatternFrame(2, 1, 4, 4, 8)};
    // The second frame is one flat colour with its own map, so drawing it over the first would
    // change samples that ExpectedScreen, which looks at frame 0 alone, keeps.
    animation.frames[1].indices.assign(16, 3);
    animation.frames[1].localColours = Colours(4, 9);
    Decoding decoding = Decode(WriteGif(animation));
    ASSERT_EQ(decoding.outcome, kDecoded);
    EXPECT_EQ(decoding.samples, ExpectedScreen(animation));
}

TEST(GifDecoding, FrameReachingPastTheScreenIsCutAtItsEdges)
{
    GifPicture picture;
    picture.screenWidth = 10;
    picture.screenHeight = 8;
    picture.globalColours = Colours(16, 2);
    picture.frames = {PatternFrame(0, 0, 9, 7, 16)};
    Bytes file = WriteGif(picture);
    // giflib writes no frame beyond the screen, so the frame's position is
    // moved in the file: the image descriptor follows the header (13 bytes)
    // and the 16-entry colour map.
    size_t descriptor = 13 + 16 * 3;
    // Makes sure the computed offset, 13 + 48 = 61, holds the image separator before the bytes
    // behind it are changed.
    ASSERT_EQ(file[descriptor], 0x2C);
    file[descriptor + 1] = 4;  // left
    file[descriptor + 3] = 3;  // top
    // ExpectedScreen has to see the move too. A 9 x 7 frame at 4, 3 keeps 6 columns and 5 rows on
    // the 10 x 8 screen.
    picture.frames[0].left = 4;
    picture.frames[0].top = 3;
    Decoding decoding = Decode(file);
    ASSERT_EQ(decoding.outcome, kDecoded);
    EXPECT_EQ(decoding.samples, ExpectedScreen(picture));
}

// A file that stops early gives kCutShort; one that reaches its trailer without a frame, or has a
// frame with no colours, gives kNotAPicture.
TEST(GifDecoding, NoFrameIsNotAPictureAndAFrameCutShortIsToldApart)
{
    GifPicture picture;
    picture.screenWidth = 40;
    picture.screenHeight = 30;
    picture.globalColours = Colours(64, 4);
    picture.frames = {PatternFrame(0, 0, 40, 30, 64)};
    Bytes file = WriteGif(picture);
    size_t frameStart = 13 + 64 * 3;
    ASSERT_EQ(file[frameStart], 0x2C);
    GifPicture noFrames = picture;
    noFrames.frames.clear();
    Bytes noColours = file;  // the global map taken out, and no local one
    // Clearing the flags says there is no global map; its 192 bytes must then go as well, or they
    // would be read as blocks.
    noColours[10] = 0;
    noColours.erase(noColours.begin() + 13, noColours.begin() + 13 + 64 * 3);

    struct Row {
        const char* what;
        Bytes file;
        DecodeOutcome outcome;
    } rows[] = {
        {"only the signature", Bytes(file.begin(), file.begin() + 6), kCutShort},
        {"cut inside the colour map", Bytes(file.begin(), file.begin() + 13 + 30), kCutShort},
        {"no frame, only the trailer", WriteGif(noFrames), kNotAPicture},
        {"no frame, no trailer", Bytes(file.begin(), file.begin() + frameStart), kCutShort},
        {"cut inside the image descriptor", Bytes(file.begin(), file.begin() + frameStart + 5), kCutShort},
        {"cut inside the frame's data", Bytes(file.begin(), file.begin() + (frameStart + file.size()) / 2), kCutShort},
        {"cut before the frame's last block ends", Bytes(file.begin(), file.end() - 3), kCutShort},
        {"a frame with no colour map at all", noColours, kNotAPicture},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Decoding decoding = Decode(row.file);
        EXPECT_EQ(decoding.outcome, row.outcome);
        EXPECT_TRUE(decoding.leftEmpty);
    }
    // Once the first frame is whole, what follows it is not read.
    EXPECT_EQ(Decode(Bytes(file.begin(), file.end() - 1)).outcome, kDecoded);
}

TEST(GifDecoding, IndexBeyondTheColourMapIsNotAPicture)
{
    GifPicture picture;
    picture.screenWidth = 4;
    picture.screenHeight = 4;
    picture.globalColours = Colours(4, 6);
    picture.frames = {PatternFrame(0, 0, 4, 4, 4)};
    Bytes file = WriteGif(picture);
    // Shrink the map to 2 entries in the screen descriptor's flags and drop
    // its last two entries: indices 2 and 3 now have no colour.
    file[10] = uint8_t((file[10] & ~0x07) | 0x00);
    // The map's size is stored as a power: low bits of 1 mean 4 entries, 0 mean 2. Bytes 19 to 24
    // go so that the image descriptor again follows the map directly.
    file.erase(file.begin() + 13 + 2 * 3, file.begin() + 13 + 4 * 3);
    Decoding decoding = Decode(file);
    // Unlike a BMP index past its palette, which decodes as black, this one refuses the whole
    // picture.
    EXPECT_EQ(decoding.outcome, kNotAPicture);
    EXPECT_TRUE(decoding.leftEmpty);
}

}  // namespace
