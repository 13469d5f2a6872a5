// The preview: the database read back from its file and drawn in the
// device's palette, checked with libpng's reader and against netpbm's
// palmtopnm.

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "database_file.h"
#include "preview.h"
#include "read_png.h"
#include "reference_palette.h"
#include "test_files.h"

namespace {

class Preview : public ::testing::Test {
protected:
    void SetUp() override { folder = MakeTempFolder(); }
    void TearDown() override { RemoveTempFolder(folder); }
    std::string PathOf(const std::string& name) const { return JoinPath(folder, name); }

    // A database whose pixels run through every index 0–229 in an order
    // that differs from row to row, with the top-left pixel marked.
    std::string WriteDatabase(const std::string& name)
    {
        pixels.resize(kPixelBytes);
        for (int i = 0; i < kPixelBytes; ++i) pixels[i] = static_cast<uint8_t>((i * 37 + i / 160) % 230);
        pixels[0] = 125;  // pure red
        DatabaseName databaseName = {};
        std::string path = PathOf(name);
        EXPECT_TRUE(WriteBitmapDatabase(path.c_str(), databaseName, pixels.data()));
        return path;
    }

    std::string folder;
    std::vector<uint8_t> pixels;
};

TEST_F(Preview, DrawsTheStoredPixelsInThePalmPalette)
{
    std::string database = WriteDatabase("photo.pdb");
    ASSERT_TRUE(WritePreview(database.c_str(), PathOf("photo.palm.png").c_str()));
    ReadPng png = ReadPngFile(PathOf("photo.palm.png"));
    ASSERT_TRUE(png.read);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(png.width, 160u);
    ASSERT_EQ(png.height, 160u);
    for (int i = 0; i < kPixelBytes; ++i) {
        ReferenceColour want = ReferencePaletteEntry(pixels[i]);
        ASSERT_EQ(png.rgb[3 * i], want.red) << "pixel " << i;
        ASSERT_EQ(png.rgb[3 * i + 1], want.green) << "pixel " << i;
        ASSERT_EQ(png.rgb[3 * i + 2], want.blue) << "pixel " << i;
    }
}

// What the file holds is what is drawn: change a pixel in the file after
// writing it, and the preview shows the change.
TEST_F(Preview, ReadsTheDatabaseBackFromItsFile)
{
    std::string database = WriteDatabase("photo.pdb");
    Bytes stored = ReadFileBytes(database);
    stored[104 + 160 * 5 + 7] = 95;  // row 5, column 7: pure blue
    WriteFileBytes(database, stored);
    ASSERT_TRUE(WritePreview(database.c_str(), PathOf("photo.palm.png").c_str()));
    ReadPng png = ReadPngFile(PathOf("photo.palm.png"));
    ASSERT_TRUE(png.read);
    const uint8_t* pixel = &png.rgb[3 * (160 * 5 + 7)];
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);
}

// netpbm reads the record with its own reader and its own copy of the
// palette. Its table has (17, 17, 17) at index 215, where the device's
// palette, and so the preview, has black: that one entry is mapped here.
TEST_F(Preview, EqualsWhatPalmtopnmReadsFromTheRecord)
{
    std::string database = WriteDatabase("photo.pdb");
    ASSERT_TRUE(WritePreview(database.c_str(), PathOf("photo.palm.png").c_str()));
    Bytes stored = ReadFileBytes(database);
    WriteFileBytes(PathOf("record.palm"), Bytes(stored.begin() + 88, stored.end()));
    std::string command = "palmtopnm '" + PathOf("record.palm") + "' > '" + PathOf("record.ppm") + "'";
    ASSERT_EQ(system(command.c_str()), 0) << "palmtopnm (netpbm) is needed";
    Bytes ppm = ReadFileBytes(PathOf("record.ppm"));
    const std::string header = "P6\n160 160\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + kPixelBytes * 3);
    ReadPng png = ReadPngFile(PathOf("photo.palm.png"));
    ASSERT_TRUE(png.read);
    for (int i = 0; i < kPixelBytes; ++i) {
        const uint8_t* theirs = &ppm[header.size() + 3 * i];
        bool netpbmBlack = theirs[0] == 17 && theirs[1] == 17 && theirs[2] == 17;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(png.rgb[3 * i + c], netpbmBlack ? 0 : theirs[c]) << "pixel " << i;
    }
}

TEST_F(Preview, WritesNothingWhenItCannot)
{
    std::string database = WriteDatabase("photo.pdb");
    Bytes stored = ReadFileBytes(database);
    WriteFileBytes(PathOf("cut.pdb"), Bytes(stored.begin(), stored.end() - 1));
    Bytes longer = stored;
    longer.push_back(0);
    WriteFileBytes(PathOf("longer.pdb"), longer);
    struct Row {
        const char* what;
        std::string database, preview;
    } rows[] = {
        {"no database", PathOf("none.pdb"), PathOf("none.palm.png")},
        {"a database cut short", PathOf("cut.pdb"), PathOf("cut.palm.png")},
        {"a file longer than a database", PathOf("longer.pdb"), PathOf("longer.palm.png")},
        {"a preview in a missing folder", database, JoinPath(PathOf("missing"), "photo.palm.png")},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(WritePreview(row.database.c_str(), row.preview.c_str())) << row.what;
        EXPECT_FALSE(PathExists(row.preview)) << row.what;
    }
}

}  // namespace
