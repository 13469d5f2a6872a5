// The command-line tool, as a real process, on the files and folders a user's
// drop can hold: each gets its one line, the run goes on, and nothing in the
// folder is written or changed but the one database a good file makes.

#include <sys/stat.h>
#include <unistd.h>

#include "cli_fixture.h"

namespace {

struct HostileRow {
    const char* what;
    void (*prepare)(const std::string& folder);  // puts x.bmp and whatever is in its way
    std::string (*expectedLine)(const std::string& path);
    const char* pathInLine;
};

// Names the row in failure messages.
void PrintTo(const HostileRow& row, std::ostream* out) { *out << row.what; }

// Each puts x.bmp into the folder, and whatever stands in the way of it or of
// its database.
void GoodInput(const std::string& folder) { WriteFileBytes(folder + "/x.bmp", BuildBitmap(FixtureFields())); }

// Root may write any file; the tool still keeps a read-only database, as Windows does.
void ReadOnlyDatabase(const std::string& folder)
{
    GoodInput(folder);
    WriteFileBytes(folder + "/x.pdb", {'o', 'l', 'd'});
    chmod((folder + "/x.pdb").c_str(), 0444);
}

void FolderAsInput(const std::string& folder) { mkdir((folder + "/x.bmp").c_str(), 0755); }
void FifoAsInput(const std::string& folder) { mkfifo((folder + "/x.bmp").c_str(), 0644); }
void EndlessDeviceAsInput(const std::string& folder) { symlink("/dev/zero", (folder + "/x.bmp").c_str()); }

void FifoAsDatabase(const std::string& folder)
{
    GoodInput(folder);
    mkfifo((folder + "/x.pdb").c_str(), 0644);
}

void DeviceAsDatabase(const std::string& folder)
{
    GoodInput(folder);
    symlink("/dev/null", (folder + "/x.pdb").c_str());
}

// The database would be written through the link into another file.
void LinkToAFileAsDatabase(const std::string& folder)
{
    GoodInput(folder);
    WriteFileBytes(folder + "/keep.dat", {'k', 'e', 'e', 'p'});
    symlink("keep.dat", (folder + "/x.pdb").c_str());
}

void DanglingLinkAsDatabase(const std::string& folder)
{
    GoodInput(folder);
    symlink("elsewhere.pdb", (folder + "/x.pdb").c_str());
}

const HostileRow kHostileRows[] = {
    {"a read-only database", ReadOnlyDatabase, CannotCreateLine, "x.pdb"},
    {"a folder named x.bmp", FolderAsInput, CannotOpenLine, "x.bmp"},
    {"a FIFO named x.bmp, which nobody writes", FifoAsInput, CannotOpenLine, "x.bmp"},
    {"x.bmp linked to an endless device", EndlessDeviceAsInput, CannotOpenLine, "x.bmp"},
    {"a FIFO named x.pdb, which nobody reads", FifoAsDatabase, CannotCreateLine, "x.pdb"},
    {"x.pdb linked to a device", DeviceAsDatabase, CannotCreateLine, "x.pdb"},
    {"x.pdb linked to another file, which is kept", LinkToAFileAsDatabase, CannotCreateLine, "x.pdb"},
    {"x.pdb linked to a file that does not exist, which is not made", DanglingLinkAsDatabase, CannotCreateLine, "x.pdb"},
};

class HostileFolders : public CliFaultTest, public ::testing::WithParamInterface<HostileRow> {};

TEST_P(HostileFolders, GetTheirLineAndAreLeftAsTheyWere)
{
    const HostileRow& row = GetParam();
    row.prepare(folder);
    PutBitmap("next.bmp");
    FolderState before = ReadFolderState(folder);

    CliRun run = RunCli({PathOf("x.bmp"), PathOf("next.bmp")}, InFolder());

    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.out, row.expectedLine(PathOf(row.pathInLine)) + DoneLine(PathOf("next.bmp")));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 1);
    FolderState after = ReadFolderState(folder);
    FolderState expected = WithDatabase(before, "next.pdb", "next");
    EXPECT_TRUE(after == expected) << DescribeChanges(expected, after);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, HostileFolders, ::testing::ValuesIn(kHostileRows));

// Permissions bind only an unprivileged user, so as root the tool runs as
// nobody here. The run also converts a file in a folder it may write, to show
// that it got that far as that user.
TEST_F(CliFaultTest, AFolderWithoutWritePermissionGetsTheCannotCreateLine)
{
    std::string why;
    if (!CanRunUnprivileged(&why)) GTEST_SKIP() << "cannot test permissions: " << why;

    MakeFolder(PathOf("locked"));
    MakeFolder(PathOf("open"));
    std::string locked = PutBitmap("locked/cat.bmp");
    std::string secret = PutBitmap("locked/secret.bmp");
    std::string writable = PutBitmap("open/dog.bmp");
    chmod(secret.c_str(), 0200);  // writable, not readable
    chmod(PathOf("locked").c_str(), 0555);
    chmod(PathOf("open").c_str(), 0777);
    chmod(folder.c_str(), 0755);
    FolderState before = ReadFolderState(folder);

    CliSetup setup = InFolder();
    setup.asUnprivilegedUser = true;
    CliRun run = RunCli({locked, secret, writable}, setup);

    ASSERT_EQ(run.problem, "");
    ASSERT_LT(run.exitStatus, 126) << "the tool could not be started as an unprivileged user: the folders on the way "
                                      "to it and to the temporary folder must be open to other users";
    EXPECT_EQ(run.out, CannotCreateLine(PathOf("locked/cat.pdb")) + CannotOpenLine(secret) + DoneLine(writable));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 1);
    FolderState after = ReadFolderState(folder);
    FolderState expected = WithDatabase(before, "open/dog.pdb", "dog");
    EXPECT_TRUE(after == expected) << DescribeChanges(expected, after);
}

// A dropped path holds at most 259 bytes; one more and the conversion refuses
// it before it reaches the file.
TEST_F(CliFaultTest, APathOf259BytesConvertsAndOneOf260CannotBeOpened)
{
    const size_t nameLength = 100;  // "nnn…n.bmp"
    const long subfolderLength = 259L - long(folder.size()) - 2 - long(nameLength);
    if (subfolderLength < 1 || subfolderLength > 255)
        GTEST_SKIP() << "the temporary folder's path (" << folder << ") leaves no room for a 259-byte path";
    std::string subfolder(subfolderLength, 'd');
    MakeFolder(PathOf(subfolder));
    std::string stem259(nameLength - 4, 'n'), stem260(nameLength - 3, 'n');
    std::string path259 = PutBitmap(subfolder + "/" + stem259 + ".bmp");
    std::string path260 = PutBitmap(subfolder + "/" + stem260 + ".bmp");
    ASSERT_EQ(path259.size(), 259u);
    ASSERT_EQ(path260.size(), 260u);
    FolderState before = ReadFolderState(folder);

    CliRun run = RunCli({path259, path260}, InFolder());

    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.out, DoneLine(path259) + CannotOpenLine(path260));
    EXPECT_EQ(run.exitStatus, 1);
    FolderState after = ReadFolderState(folder);
    FolderState expected = WithDatabase(before, subfolder + "/" + stem259 + ".pdb", stem259);
    EXPECT_TRUE(after == expected) << DescribeChanges(expected, after);
}

}  // namespace
