// Windows' refusals, through the conversion's real CreateFileA calls, under
// Wine as an unprivileged user: a database that another program holds open, a
// folder that the user may not write, the longest paths, and devices named
// like bitmaps or databases. Each gets its exact line and leaves the folder as
// it was.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "conversion_fixture.h"
#include "convert.h"
#include "database_file.h"
#include "palm_golden.h"

namespace {

struct HolderRow {
    const char* what;
    DWORD access;
    DWORD shareMode;
};

// Names the row in failure messages.
void PrintTo(const HolderRow& row, std::ostream* out) { *out << row.what; }

// The conversion creates the database with share mode 0, so any other open
// handle, however much it shares, refuses it.
const HolderRow kHolderRows[] = {
    {"read, sharing nothing", GENERIC_READ, 0},
    {"written, sharing nothing", GENERIC_WRITE, 0},
    {"read, sharing everything", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
};

class HeldDatabases : public ConversionTest, public ::testing::WithParamInterface<HolderRow> {};

TEST_P(HeldDatabases, CannotBeCreatedAndAreKeptUntilReleased)
{
    const HolderRow& row = GetParam();
    std::string input = Put("held.bmp", BuildBitmap(FixtureFields()));
    std::string output = Put("held.pdb", Bytes{'o', 'l', 'd'});
    HANDLE holder = CreateFileA(output.c_str(), row.access, row.shareMode, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    FolderSnapshot before = SnapshotFolder(folder);

    Convert(input);
    FolderSnapshot whileHeld = SnapshotFolder(folder);
    CloseHandle(holder);

    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kCannotCreate, output)});
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_EQ(whileHeld, before) << "the held database is kept as it was, and nothing else is written";

    Convert(input);
    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, input)}) << "free again once released";
    EXPECT_EQ(PalmPixelsOf(output), ExpectedFixturePixels());
}

INSTANTIATE_TEST_SUITE_P(AnotherProgram, HeldDatabases, ::testing::ValuesIn(kHolderRows));

// The folder that run_win32_faults.sh made and named in `variable`; empty
// when this program runs without it.
std::string FolderFromScript(const char* variable)
{
    const char* folder = getenv(variable);
    return folder ? folder : "";
}

const char kRunThroughScript[] = "tests/faults/run_win32_faults.sh makes the folder and runs this program";

// Wine takes a folder's permissions from the Unix one and ignores the
// read-only attribute on folders, as Windows does, so the folder is made by
// run_win32_faults.sh: it holds cat.bmp, and the test user may not write it.
TEST(LockedFolder, GivesTheCannotCreateLineAndStaysAsItWas)
{
    std::string folder = FolderFromScript("QUORVEL_LOCKED_FOLDER");
    if (folder.empty()) GTEST_SKIP() << "QUORVEL_LOCKED_FOLDER is not set: " << kRunThroughScript;
    std::string probe = JoinPath(folder, "probe.tmp");
    HANDLE probeFile = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probeFile != INVALID_HANDLE_VALUE) {
        CloseHandle(probeFile);
        DeleteFileA(probe.c_str());
        FAIL() << folder << " can be written: Wine must run as an unprivileged user (tests/wine/as-user.sh)";
    }
    std::string input = JoinPath(folder, "cat.bmp");
    ASSERT_TRUE(PathExists(input));
    FolderSnapshot before = SnapshotFolder(folder);

    ClearReports();
    ConvertBitmapFile(input.c_str());

    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kCannotCreate, JoinPath(folder, "cat.pdb"))});
    EXPECT_EQ(SnapshotFolder(folder), before);
}

// The shell hands over at most 259 bytes; the conversion refuses a longer
// path before any file call, and takes one of exactly 259 bytes.
TEST_F(ConversionTest, APathOf259BytesConvertsAndOneOf260CannotBeOpened)
{
    const size_t nameLength = 100;  // "nnn…n.bmp"
    const long subfolderLength = 259L - long(folder.size()) - 2 - long(nameLength);
    ASSERT_GT(subfolderLength, 0) << "the temporary folder's path is too long: " << folder;
    std::string subfolder = JoinPath(folder, std::string(subfolderLength, 'd'));
    MakeFolder(subfolder);
    std::string path259 = JoinPath(subfolder, std::string(nameLength - 4, 'n') + ".bmp");
    std::string path260 = JoinPath(subfolder, std::string(nameLength - 3, 'n') + ".bmp");
    ASSERT_EQ(path259.size(), 259u);
    WriteFileBytes(path259, BuildBitmap(FixtureFields()));
    // The 260-byte file exists too, made through the wide calls' long-path
    // form, so the line below comes from the length and not from a missing file.
    std::wstring longForm = L"\\\\?\\" + std::wstring(path260.begin(), path260.end());
    HANDLE file = CreateFileW(longForm.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot make the 260-byte file";
    Bytes bitmap = BuildBitmap(FixtureFields());
    DWORD written = 0;
    WriteFile(file, bitmap.data(), DWORD(bitmap.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bitmap.size());
    FolderSnapshot before = SnapshotFolder(subfolder);

    Convert(path260);
    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kCannotOpen, path260)});
    EXPECT_EQ(SnapshotFolder(subfolder), before);

    Convert(path259);
    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path259)});
    std::string output259 = path259.substr(0, 255) + ".pdb";
    Bytes database = ReadFileBytes(output259);
    ASSERT_EQ(database.size(), 25704u);
    EXPECT_EQ(0, memcmp(database.data() + 32, kConstantHeaderBytes, sizeof kConstantHeaderBytes));
    EXPECT_EQ(PalmPixelsOf(output259), ExpectedFixturePixels());
}

// Before Windows 11 these name devices in any folder, whatever follows the
// dot, and Wine takes them so too. Under Wine 8, run as an unprivileged user,
// the NUL names open the null device, which reads as an empty file, so a
// check of the kind of file is all that tells them from one; CON, AUX and
// COM1 (Wine links COM1 to /dev/ttyS0), PRN and LPT1 fail to open at all.
TEST_F(ConversionTest, DeviceNamesCannotBeOpened)
{
    for (const char* name : {"NUL.bmp", "nul.BMP", "NUL.bmp.bmp", "CON.bmp", "AUX.bmp", "COM1.bmp", "PRN.bmp", "LPT1.bmp"}) {
        std::string path = PathOf(name);
        Convert(path);
        EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kCannotOpen, path)}) << name;
        EXPECT_TRUE(g_alerts.empty()) << name;
    }
    EXPECT_TRUE(SnapshotFolder(folder).empty());
}

// NUL.pdb takes every write and keeps nothing: it is no disk file, so the
// database cannot be created there. (Its bitmap, NUL.bmp, is the null device
// too, so the conversion stops before; the database writer is asked directly.)
TEST_F(ConversionTest, ADatabaseOnTheNullDeviceCannotBeCreated)
{
    DatabaseName name = {};
    static const uint8_t pixels[kPixelBytes] = {};
    EXPECT_FALSE(WriteBitmapDatabase(PathOf("NUL.pdb").c_str(), name, pixels));
    EXPECT_TRUE(SnapshotFolder(folder).empty());
}

// The names in a folder, without reading what they name: a device would not
// end.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Unix devices as Wine shows them, made by run_win32_faults.sh, since no
// Windows call makes them: a link to /dev/zero and a FIFO, each named like a
// bitmap, which Wine opens as a character device and a pipe, and a valid
// bitmap whose database is a link to /dev/null, which Wine opens for writing
// as a character device.
TEST(UnixDevices, AreNeitherReadAsBitmapsNorWrittenAsDatabases)
{
    std::string folder = FolderFromScript("QUORVEL_DEVICE_FOLDER");
    if (folder.empty()) GTEST_SKIP() << "QUORVEL_DEVICE_FOLDER is not set: " << kRunThroughScript;
    const std::vector<std::string> names = {"fifo.bmp", "null-out.bmp", "null-out.pdb", "zero.bmp"};
    ASSERT_EQ(NamesIn(folder), names);
    struct Row {
        const char* input;
        const char* expectedLine;
        const char* linePath;
    } rows[] = {
        {"zero.bmp", kCannotOpen, "zero.bmp"},
        {"fifo.bmp", kCannotOpen, "fifo.bmp"},
        {"null-out.bmp", kCannotCreate, "null-out.pdb"},
    };
    for (const Row& row : rows) {
        ClearReports();
        ConvertBitmapFile(JoinPath(folder, row.input).c_str());
        EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(row.expectedLine, JoinPath(folder, row.linePath))})
            << row.input;
    }
    EXPECT_EQ(NamesIn(folder), names) << "nothing written or removed";
}

}  // namespace
