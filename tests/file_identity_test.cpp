// The file seam's IsSameFile: a file is known by itself, not by its name.

#include <gtest/gtest.h>

#include <string>

#include "file_io.h"
#include "test_files.h"

namespace {

TEST(IsSameFile, KnowsTheOpenFileByAnyOfItsNames)
{
    std::string folder = MakeTempFolder();
    std::string input = JoinPath(folder, "photo.png");
    WriteFileBytes(input, Bytes{1, 2, 3});
    WriteFileBytes(JoinPath(folder, "twin.png"), Bytes{1, 2, 3});
    ASSERT_TRUE(MakeHardLink(input, JoinPath(folder, "photo.pdb")));
    MakeFolder(JoinPath(folder, "sub"));
    struct Row {
        std::string path;
        bool same;
    } rows[] = {
        {input, true},                                         // its own name
        {JoinPath(folder, "photo.pdb"), true},                 // a hard link
        {JoinPath(JoinPath(folder, "sub"), "../photo.png"), true},  // another spelling of the name
        {JoinPath(folder, "twin.png"), false},                 // equal bytes, another file
        {JoinPath(folder, "none.pdb"), false},                 // no file
        {folder, false},                                       // its folder
    };
    // The input is open as the conversion opens it: on Windows with share
    // mode 0, which refuses a second opener that wants to read.
    FileHandle file = OpenForReading(input.c_str());
    ASSERT_NE(file, kNoFile);
    for (const Row& row : rows) EXPECT_EQ(IsSameFile(file, row.path.c_str()), row.same) << row.path;
    CloseFile(file);
    RemoveTempFolder(folder);
}

}  // namespace
