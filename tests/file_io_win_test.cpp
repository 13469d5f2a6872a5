// Windows' own refusals, through the real CreateFileA calls of the conversion.

#include <windows.h>

#include "conversion_fixture.h"

namespace {

// The conversion opens its input with share mode 0, and so does any other
// program that wants a file to itself: whichever comes second is refused.
TEST_F(ConversionTest, AnInputThatAnotherProgramHoldsCannotBeOpened)
{
    std::string path = Put("held.bmp", BuildBitmap(FixtureFields()));
    FolderSnapshot before = SnapshotFolder(folder);
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    Convert(path);
    CloseHandle(holder);
    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kCannotOpen, path)});
    EXPECT_EQ(SnapshotFolder(folder), before);

    Convert(path);
    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path)}) << "free again once released";
}

}  // namespace
