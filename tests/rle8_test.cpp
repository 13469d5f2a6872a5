// Run-length-compressed 8-bit files are decoded, and no stream can write
// outside the image.

#include <cstring>

#include "conversion_fixture.h"
#include "convert.h"

namespace {

// One compressed stream and the image it must give; `what` names the case in a failure's trace.
struct Rle8Row {
    const char* what;
    Bytes stream;
    // The decoded image as (file row, first x, values) pieces; rows count
    // from the bottom as the file stores them, everything else stays 0.
    struct Piece {
        int row, x;
        Bytes values;
    };
    std::vector<Piece> pieces;
};

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Times(const Bytes& part, int count)
{
    Bytes all;
    for (int i = 0; i < count; ++i) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A zero count byte is an escape: 0 after it ends the line, 1 ends the bitmap, 2 moves by the two
// bytes that follow, and 3 or more counts literal values, padded to an even length.
const Bytes kEndOfLine = {0, 0}, kEndOfBitmap = {0, 1};
Bytes Delta(uint8_t right, uint8_t up) { return {0, 2, right, up}; }

// In the first case {3, 5} puts three 5s at columns 0 to 2 and the absolute run puts 7, 8, 9 at 3
// to 5. The end of line after the full row 1 leads to row 2, and Delta(10, 1) from there to column
// 10 of row 3, where two 6s land. The {9, 9} after the end of the bitmap must draw nothing.
std::vector<Rle8Row> Rows()
{
    Bytes absolute255 = Concat({{0, 255}, Repeat(2, 255), {0}});  // odd count: one pad byte
    // Where runs are cut, {20, 8} starts at column 150 and writes 10 of its 20 values, since a row
    // is 160 wide; {10, 9} starts past the row's end and writes none.
    return {
        {"encoded and absolute runs, end of line, delta, end of bitmap",
         Concat({{3, 5}, {0, 3, 7, 8, 9, 0}, kEndOfLine, {160, 4}, kEndOfLine, Delta(10, 1), {2, 6}, kEndOfBitmap,
                 {9, 9}}),
         {{0, 0, {5, 5, 5, 7, 8, 9}}, {1, 0, Repeat(4, 160)}, {3, 10, {6, 6}}}},
        {"an even absolute run has no pad byte", Concat({{0, 4, 1, 2, 3, 4}, {2, 7}}), {{0, 0, {1, 2, 3, 4, 7, 7}}}},
        {"runs past the end of a row are cut, not wrapped",
         Concat({{255, 3}, {10, 9}, kEndOfLine, {0, 150}, Repeat(1, 150), {20, 8}, kEndOfLine, absolute255}),
         {{0, 0, Repeat(3, 160)}, {1, 0, Concat({Repeat(1, 150), Repeat(8, 10)})}, {2, 0, Repeat(2, 160)}}},
        {"a delta beyond the image ends it", Concat({{1, 9}, Delta(255, 255), {5, 5}, Delta(0, 0), {1, 1}}),
         {{0, 0, {9}}}},
        {"a delta past the end of a row drops the row's rest", Concat({Delta(200, 0), {5, 5}, kEndOfLine, {1, 6}}),
         {{1, 0, {6}}}},
        {"lines beyond the top are ignored", Concat({Times(kEndOfLine, 200), {50, 7}}), {}},
        {"the last row can be written", Concat({Delta(0, 159), {2, 4}, kEndOfLine, {2, 4}}), {{159, 0, {4, 4}}}},
        {"a stream cut inside an absolute run keeps what arrived", {0, 10, 1, 2, 3, 4}, {{0, 0, {1, 2, 3, 4}}}},
        {"a stream cut inside a delta", {1, 9, 0, 2, 5}, {{0, 0, {9}}}},
        {"an empty stream", {}, {}},
    };
}

TEST(Rle8Streams, DecodeWithinTheImage)
{
    for (const Rle8Row& row : Rows()) {
        SCOPED_TRACE(row.what);
        std::string folder = MakeTempFolder();
        BitmapFields fields = FixtureFields();
        fields.compression = 1;
        fields.pixelData = row.stream;
        std::string path = JoinPath(folder, "packed.bmp");
        Bytes file = BuildBitmap(fields);
        WriteFileBytes(path, file);

        ClearReports();
        ConvertBitmapFile(path.c_str());
        ASSERT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path)});

        uint8_t image[160 * 160] = {};  // top row first
        // Pieces count rows from the bottom and `image` from the top, so file row 159 lands at
        // offset 0.
        for (const Rle8Row::Piece& piece : row.pieces)
            memcpy(&image[(159 - piece.row) * 160 + piece.x], piece.values.data(), piece.values.size());
        Bytes written = ReadFileBytes(JoinPath(folder, "packed.pdb"));
        // 104 bytes before the pixels and 160 x 160 pixels of one byte make 25704, for a cut or
        // empty stream as well.
        ASSERT_EQ(written.size(), 25704u);
        EXPECT_EQ(Bytes(written.begin() + 104, written.end()), ExpectedPalmPixels(image, FixturePalette(), 256));
        RemoveTempFolder(folder);
    }
}

}  // namespace
