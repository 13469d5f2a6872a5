// The command-line tool, as a real process, on the files and folders a user's
// drop can hold: each gets its one line, the run goes on, and nothing in the
// folder is written or changed but the one database a good file makes.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli_fixture.h"

namespace {

struct HostileRow {
    const char* what;
    // What stands in the way: x.bmp itself, or x.pdb beside a good x.bmp.
    const char* name;
    // Makes it at `path`; false, with the reason, when this system does not
    // let the test make it.
    bool (*make)(const std::string& path, std::string* why);
    // An entry that the tool must not open, read or write, watched through
    // the link when it is one; none for devices that others may open too.
    const char* untouched;
};

// Names the row in failure messages.
void PrintTo(const HostileRow& row, std::ostream* out) { *out << row.what; }

// The other end of a FIFO or terminal that a row makes, held open by the
// test for the run: -1 when the row holds none.
int g_heldEnd = -1;

bool Failed(const char* call, std::string* why)
{
    *why = std::string(call) + ": " + strerror(errno);
    return false;
}

// Root may write any file; the tool still keeps a read-only database, as Windows does.
bool ReadOnlyFile(const std::string& path, std::string*)
{
    WriteFileBytes(path, {'o', 'l', 'd'});
    return chmod(path.c_str(), 0444) == 0;
}

bool Folder(const std::string& path, std::string* why) { return mkdir(path.c_str(), 0755) == 0 || Failed("mkdir", why); }
bool Fifo(const std::string& path, std::string* why) { return mkfifo(path.c_str(), 0644) == 0 || Failed("mkfifo", why); }

// With a reader there, a FIFO opened for writing would not even fail.
bool FifoWithReader(const std::string& path, std::string* why)
{
    if (!Fifo(path, why)) return false;
    g_heldEnd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return g_heldEnd >= 0 || Failed("open the FIFO's reading end", why);
}

bool Link(const char* target, const std::string& path, std::string* why)
{
    return symlink(target, path.c_str()) == 0 || Failed("symlink", why);
}

bool LinkToEndlessDevice(const std::string& path, std::string* why) { return Link("/dev/zero", path, why); }
bool LinkToDevice(const std::string& path, std::string* why) { return Link("/dev/null", path, why); }
bool DanglingLink(const std::string& path, std::string* why) { return Link("elsewhere.pdb", path, why); }

// A database written through the link would land in keep.dat.
bool LinkToAFile(const std::string& path, std::string* why)
{
    WriteFileBytes(path.substr(0, path.rfind('/')) + "/keep.dat", {'k', 'e', 'e', 'p'});
    return Link("keep.dat", path, why);
}

// Device files of the folder's own, so that no one else opens them while the
// tool runs: /dev/zero's and /dev/loop0's numbers. Only root may make them.
bool CharacterDevice(const std::string& path, std::string* why)
{
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0 || Failed("mknod", why);
}

bool BlockDevice(const std::string& path, std::string* why)
{
    return mknod(path.c_str(), S_IFBLK | 0666, makedev(7, 0)) == 0 || Failed("mknod", why);
}

bool Socket(const std::string& path, std::string* why)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        *why = "the temporary folder's path is too long for a socket's name";
        return false;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Failed("socket", why);
    bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || Failed("bind", why);
    close(fd);  // the socket's entry stays in the folder
    return bound;
}

// A new terminal, its master side held by the test.
bool LinkToATerminal(const std::string& path, std::string* why)
{
    g_heldEnd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (g_heldEnd < 0) return Failed("posix_openpt", why);
    if (grantpt(g_heldEnd) != 0 || unlockpt(g_heldEnd) != 0) return Failed("unlockpt", why);
    const char* terminal = ptsname(g_heldEnd);
    return terminal ? Link(terminal, path, why) : Failed("ptsname", why);
}

const HostileRow kHostileRows[] = {
    {"a folder named x.bmp", "x.bmp", Folder, nullptr},
    {"a FIFO named x.bmp, which nobody writes", "x.bmp", Fifo, "x.bmp"},
    {"x.bmp linked to an endless device", "x.bmp", LinkToEndlessDevice, nullptr},
    {"a character device named x.bmp", "x.bmp", CharacterDevice, "x.bmp"},
    {"a block device named x.bmp", "x.bmp", BlockDevice, "x.bmp"},
    {"a socket named x.bmp", "x.bmp", Socket, "x.bmp"},
    {"x.bmp linked to a terminal", "x.bmp", LinkToATerminal, "x.bmp"},
    {"a read-only database", "x.pdb", ReadOnlyFile, "x.pdb"},
    {"a FIFO named x.pdb, which nobody reads", "x.pdb", Fifo, "x.pdb"},
    {"a FIFO named x.pdb, which a reader holds open", "x.pdb", FifoWithReader, "x.pdb"},
    {"x.pdb linked to a device", "x.pdb", LinkToDevice, nullptr},
    {"a character device named x.pdb", "x.pdb", CharacterDevice, "x.pdb"},
    {"a block device named x.pdb", "x.pdb", BlockDevice, "x.pdb"},
    {"a socket named x.pdb", "x.pdb", Socket, "x.pdb"},
    {"x.pdb linked to a terminal", "x.pdb", LinkToATerminal, "x.pdb"},
    {"x.pdb linked to another file, which is kept", "x.pdb", LinkToAFile, "keep.dat"},
    {"x.pdb linked to a file that does not exist, which is not made", "x.pdb", DanglingLink, nullptr},
};

// Everything that opens, reads, writes or changes an entry, through inotify.
const uint32_t kAnyUse = IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;

class HostileFolders : public CliFaultTest, public ::testing::WithParamInterface<HostileRow> {
protected:
    void TearDown() override
    {
        if (g_heldEnd >= 0) close(g_heldEnd);
        g_heldEnd = -1;
        CliFaultTest::TearDown();
    }
};

TEST_P(HostileFolders, GetTheirLineAndAreLeftAsTheyWere)
{
    const HostileRow& row = GetParam();
    const bool inTheWayOfTheDatabase = strcmp(row.name, "x.pdb") == 0;
    if (inTheWayOfTheDatabase) PutBitmap("x.bmp");
    std::string why;
    if (!row.make(PathOf(row.name), &why)) GTEST_SKIP() << "cannot make " << row.what << ": " << why;
    PutBitmap("next.bmp");
    FolderState before = ReadFolderState(folder);
    int watch = -1;
    if (row.untouched) {
        watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0) << strerror(errno);
        ASSERT_GE(inotify_add_watch(watch, PathOf(row.untouched).c_str(), kAnyUse), 0) << strerror(errno);
    }

    CliRun run = RunCli({PathOf("x.bmp"), PathOf("next.bmp")}, InFolder());

    ASSERT_EQ(run.problem, "");
    std::string firstLine = inTheWayOfTheDatabase ? CannotCreateLine(PathOf("x.pdb")) : CannotOpenLine(PathOf("x.bmp"));
    EXPECT_EQ(run.out, firstLine + DoneLine(PathOf("next.bmp")));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 1);
    if (watch >= 0) {
        char events[4096];
        ssize_t got = read(watch, events, sizeof events);
        EXPECT_LT(got, 0) << "the tool opened or used " << row.untouched;
        close(watch);
    }
    if (g_heldEnd >= 0) {
        char byte;
        EXPECT_LE(read(g_heldEnd, &byte, 1), 0) << "the tool wrote to the other end of " << row.name;
    }
    FolderState after = ReadFolderState(folder);
    FolderState expected = WithDatabase(before, "next.pdb", "next");
    EXPECT_TRUE(after == expected) << DescribeChanges(expected, after);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, HostileFolders, ::testing::ValuesIn(kHostileRows));

// Permissions bind only an unprivileged user, so as root the tool runs as
// nobody here. Then a database of root's that nobody may write is kept too,
// though its folder may be written. The run also converts a file
// in a folder it may write, to show that it got that far as that user.
TEST_F(CliFaultTest, AFolderWithoutWritePermissionGetsTheCannotCreateLine)
{
    std::string why;
    if (!CanRunUnprivileged(&why)) GTEST_SKIP() << "cannot test permissions: " << why;

    MakeFolder(PathOf("locked"));
    MakeFolder(PathOf("open"));
    std::string locked = PutBitmap("locked/cat.bmp");
    std::string secret = PutBitmap("locked/secret.bmp");
    std::string writable = PutBitmap("open/dog.bmp");
    std::vector<std::string> files = {locked, secret};
    std::string expectedOut = CannotCreateLine(PathOf("locked/cat.pdb")) + CannotOpenLine(secret);
    if (geteuid() == 0) {
        files.push_back(PutBitmap("open/theirs.bmp"));
        WriteFileBytes(PathOf("open/theirs.pdb"), {'t', 'h', 'e', 'i', 'r', 's'});
        chmod(PathOf("open/theirs.pdb").c_str(), 0644);  // root's alone to write
        expectedOut += CannotCreateLine(PathOf("open/theirs.pdb"));
    }
    files.push_back(writable);
    expectedOut += DoneLine(writable);
    chmod(secret.c_str(), 0200);  // writable, not readable
    chmod(PathOf("locked").c_str(), 0555);
    chmod(PathOf("open").c_str(), 0777);
    chmod(folder.c_str(), 0755);
    FolderState before = ReadFolderState(folder);

    CliSetup setup = InFolder();
    setup.asUnprivilegedUser = true;
    CliRun run = RunCli(files, setup);

    ASSERT_EQ(run.problem, "");
    ASSERT_LT(run.exitStatus, 126) << "the tool could not be started as an unprivileged user: the folders on the way "
                                      "to it and to the temporary folder must be open to other users";
    EXPECT_EQ(run.out, expectedOut);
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
