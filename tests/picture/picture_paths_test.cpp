// Where the picture path writes, and the database name it gives.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "picture_paths.h"

namespace {

// Each row goes through MakePicturePaths on its own, and together the rows cover a stem with a dot
// inside, an input without an extension, an input that already ends in .pdb, and a stem that is
// empty.
TEST(MakePicturePaths, PutsTheStemBesideTheInput)
{
    struct Row {
        const char* input;
        const char* database;
        const char* preview;
        const char* name;
    } rows[] = {
        {"photo.jpg", "photo.pdb", "photo.palm.png", "photo"},
        {"/home/me/Pictures/Cat.PNG", "/home/me/Pictures/Cat.pdb", "/home/me/Pictures/Cat.palm.png", "Cat"},
        {"album/holiday.2024.gif", "album/holiday.2024.pdb", "album/holiday.2024.palm.png", "holiday.2024"},
        {"scans.old/page", "scans.old/page.pdb", "scans.old/page.palm.png", "page"},  // the folder's dot is not the name's
        {"x.pdb", "x.pdb", "x.palm.png", "x"},
        {"dir/.jpg", "dir/.pdb", "dir/.palm.png", ""},
        {"写真.jpg", "写真.pdb", "写真.palm.png", "\x8E\xCA\x90\x5E"},  // the name in code page 932
        {"a-stem-that-is-longer-than-thirty-one-bytes.png", "a-stem-that-is-longer-than-thirty-one-bytes.pdb",
         "a-stem-that-is-longer-than-thirty-one-bytes.palm.png", "a-stem-that-is-longer-than-thir"},
    };
    for (const Row& row : rows) {
        PicturePaths paths;
        // Starts as true, so the check after the call passes only if MakePicturePaths clears it,
        // even for "dir/.jpg", whose name is empty.
        bool noFileName = true;
        ASSERT_TRUE(MakePicturePaths(row.input, &paths, &noFileName)) << row.input;
        EXPECT_FALSE(noFileName);
        EXPECT_STREQ(paths.database, row.database);
        EXPECT_STREQ(paths.preview, row.preview);
        // The length plus one takes the closing zero into the comparison, so a name that runs on
        // past the expected end fails; for the empty name that zero is all that is compared.
        EXPECT_EQ(0, memcmp(paths.name.bytes, row.name, strlen(row.name) + 1)) << row.input;
        // The long stem has 43 bytes and is cut to 31, bytes 0 to 30, which leaves byte 31 for the
        // terminator.
        EXPECT_EQ(paths.name.bytes[31], '\0');
        FreePicturePaths(&paths);
    }
}

// No fixed buffer: a path longer than any the exact conversion takes is kept whole.
TEST(MakePicturePaths, KeepsALongPathWhole)
{
    // The folder grows by 21 bytes a turn and stops at 239 turns, 5019 bytes.
    std::string folder;
    while (folder.size() < 5000) folder += "folder-of-many-names/";
    std::string input = folder + "picture.jpg";
    PicturePaths paths;
    bool noFileName;
    ASSERT_TRUE(MakePicturePaths(input.c_str(), &paths, &noFileName));
    EXPECT_EQ(paths.database, folder + "picture.pdb");
    EXPECT_EQ(paths.preview, folder + "picture.palm.png");
    FreePicturePaths(&paths);
}

TEST(MakeBitmapPaths, ReplacesTheBitmapsExtension)
{
    PicturePaths paths;
    ASSERT_TRUE(MakeBitmapPaths("pics/Rose.BMP", &paths));
    EXPECT_STREQ(paths.database, "pics/Rose.pdb");
    EXPECT_STREQ(paths.preview, "pics/Rose.palm.png");
    FreePicturePaths(&paths);
}

}  // namespace
