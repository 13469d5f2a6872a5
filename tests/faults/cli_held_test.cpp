// Changes to the disk while the command-line tool works through a list: it is
// held between two files (cli_process.h) while the test fills or frees the
// disk or takes a file away, as happens while a long drop is under way.

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli_fixture.h"

namespace {

long FreeBytes(const std::string& path)
{
    struct statvfs status;
    if (statvfs(path.c_str(), &status) != 0) return -1;
    return long(status.f_bavail) * long(status.f_bsize);
}

class FullDisk : public CliFaultTest {
protected:
    void TearDown() override
    {
        if (mounted) umount2(disk.c_str(), MNT_DETACH);
        CliFaultTest::TearDown();
    }

    // A tmpfs of `bytes` (whole pages) at `disk`; false if mounting is not allowed here.
    bool MountDisk(long bytes, std::string* why)
    {
        disk = PathOf("disk");
        MakeFolder(disk);
        std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (mount("quorvel-full-disk", disk.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            *why = strerror(errno);
            return false;
        }
        mounted = true;
        return true;
    }

    bool ResizeDisk(long bytes)
    {
        std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        return mount("quorvel-full-disk", disk.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
    }

    std::string disk;
    bool mounted = false;
};

// The disk holds both inputs and a few pages more, too few for a database:
// the first file's writes run out of space part way. The tool is held after
// that file, the disk grows, and the second file converts in the same run.
TEST_F(FullDisk, GivesTheCannotCreateLineThenConvertsOnceThereIsSpace)
{
    const long page = sysconf(_SC_PAGESIZE);
    const Bytes input = BuildBitmap(FixtureFields());
    const long inputPages = (long(input.size()) + page - 1) / page;
    const long databaseBytes = 25704;
    const long sparePages = (databaseBytes - 1) / page;  // one page short of a database
    std::string why;
    if (!MountDisk((2 * inputPages + sparePages) * page, &why))
        GTEST_SKIP() << "cannot mount a small tmpfs to fill (" << why << "): the full-disk test needs root";

    WriteFileBytes(disk + "/a.bmp", input);
    WriteFileBytes(disk + "/b.bmp", input);
    ASSERT_EQ(ReadFileBytes(disk + "/a.bmp"), input) << "the disk must hold the inputs";
    ASSERT_EQ(ReadFileBytes(disk + "/b.bmp"), input) << "the disk must hold the inputs";
    ASSERT_LT(FreeBytes(disk), databaseBytes) << "the disk must be too small for a database";
    ASSERT_GT(FreeBytes(disk), 0) << "some of the database must go out before the disk is full";
    FolderState before = ReadFolderState(disk);
    const long freeBefore = FreeBytes(disk);

    FolderState whileHeld;
    long freeWhileHeld = -1;
    CliRun run = RunCliHeldAfterFirstLine({disk + "/a.bmp", disk + "/b.bmp"}, InFolder(), [&] {
        whileHeld = ReadFolderState(disk);
        freeWhileHeld = FreeBytes(disk);
        EXPECT_TRUE(ResizeDisk((2 * inputPages + sparePages + inputPages) * page)) << strerror(errno);
        EXPECT_GE(FreeBytes(disk), databaseBytes);
    });

    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.out, CannotCreateLine(disk + "/a.pdb") + DoneLine(disk + "/b.bmp"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(whileHeld == before) << "after the full disk:\n" << DescribeChanges(before, whileHeld);
    EXPECT_EQ(freeWhileHeld, freeBefore) << "the space of the partial database is given back";
    FolderState after = ReadFolderState(disk);
    FolderState expected = WithDatabase(before, "b.pdb", "b");
    EXPECT_TRUE(after == expected) << DescribeChanges(expected, after);
}

struct VanishRow {
    const char* what;
    void (*takeAway)(const std::string& path);
};

// Names the row in failure messages.
void PrintTo(const VanishRow& row, std::ostream* out) { *out << row.what; }

const VanishRow kVanishRows[] = {
    {"removed", [](const std::string& path) { unlink(path.c_str()); }},
    {"replaced by a folder", [](const std::string& path) { unlink(path.c_str()); mkdir(path.c_str(), 0755); }},
};

class VanishingFiles : public CliFaultTest, public ::testing::WithParamInterface<VanishRow> {};

// The file was there when the list was made, and is gone when its turn comes.
TEST_P(VanishingFiles, CannotBeOpenedAndTheRunGoesOn)
{
    std::string a = PutBitmap("a.bmp"), b = PutBitmap("b.bmp"), c = PutBitmap("c.bmp");
    FolderState afterTakingAway;
    CliRun run = RunCliHeldAfterFirstLine({a, b, c}, InFolder(), [&] {
        GetParam().takeAway(b);
        afterTakingAway = ReadFolderState(folder);
    });

    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.out, DoneLine(a) + CannotOpenLine(b) + DoneLine(c));
    EXPECT_EQ(run.exitStatus, 1);
    FolderState after = ReadFolderState(folder);
    FolderState expected = WithDatabase(afterTakingAway, "c.pdb", "c");
    EXPECT_TRUE(after == expected) << DescribeChanges(expected, after);
    ExpectFixtureDatabase(PathOf("a.pdb"), "a");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, VanishingFiles, ::testing::ValuesIn(kVanishRows));

}  // namespace
