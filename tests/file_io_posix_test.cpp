// The POSIX file seam on its own: an input read whole at open is read back
// as the file holds it, wherever the reads fall and however large the file;
// gathered writes go out whole and in order, and an output takes its name
// only once it is whole, keeping the mode of the file it replaces.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_io.h"
#include "test_files.h"

namespace {

// The buffer an input is read into, and a database gathered in (file_io_posix.cpp).
const uint32_t kSeamBuffer = 32 * 1024;

// No byte repeats within 256 positions and the pattern shifts every 256, so
// that bytes from the wrong offset show.
Bytes Pattern(size_t size, uint8_t salt)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 256 + salt);
    return bytes;
}

class FileSeamTest : public ::testing::Test {
protected:
    void SetUp() override { folder = MakeTempFolder(); }
    void TearDown() override { RemoveTempFolder(folder); }
    std::string PathOf(const std::string& name) const { return JoinPath(folder, name); }

    std::string folder;
};

struct ReadRow {
    const char* what;
    uint32_t fileSize;
    uint64_t offset;  // sought before reading
    uint32_t size;    // read in two halves, the second going on where the first ended
};

void PrintTo(const ReadRow& row, std::ostream* out) { *out << row.what; }

const ReadRow kReadRows[] = {
    {"a bitmap's size, whole", 26678, 0, 26678},
    {"a small file, past its end", 26678, 26600, 200},
    {"a file of the buffer's size, past its end", kSeamBuffer, kSeamBuffer - 60, 100},
    {"a byte more than the buffer, across the buffer's end", kSeamBuffer + 1, kSeamBuffer - 9, 20},
    {"a large file, whole", 100000, 0, 100000},
    {"a large file, across the buffer's end", 100000, kSeamBuffer - 1000, 3000},
    {"a large file, beyond the buffer", 100000, 60000, 5000},
    {"a large file, past its end", 100000, 99990, 100},
    {"a large file, from its end", 100000, 100000, 10},
    {"a large file, far beyond its end", 100000, 0xFFFFFFF0u, 16},
    {"an empty file", 0, 0, 10},
};

class SeamReads : public FileSeamTest, public ::testing::WithParamInterface<ReadRow> {};

TEST_P(SeamReads, GiveTheFilesBytes)
{
    const ReadRow& row = GetParam();
    Bytes content = Pattern(row.fileSize, 0);
    WriteFileBytes(PathOf("in.bmp"), content);
    size_t start = row.offset < content.size() ? size_t(row.offset) : content.size();
    size_t end = row.offset + row.size < content.size() ? size_t(row.offset + row.size) : content.size();
    Bytes expected(content.begin() + start, content.begin() + end);

    FileHandle file = OpenForReading(PathOf("in.bmp").c_str());
    ASSERT_NE(file, kNoFile);
    ASSERT_TRUE(SeekTo(file, row.offset));
    Bytes got(row.size, 0xEE);
    uint32_t first = row.size / 2;
    uint32_t count = ReadBytes(file, got.data(), first);
    count += ReadBytes(file, got.data() + count, row.size - count);
    EXPECT_TRUE(CloseFile(file));

    ASSERT_EQ(count, expected.size());
    got.resize(count);
    EXPECT_TRUE(got == expected) << "the bytes read differ from the file's";
}

INSTANTIATE_TEST_SUITE_P(PosixSeam, SeamReads, ::testing::ValuesIn(kReadRows));

// Sizes of the writes, in order; zero ends the list.
struct WriteRow {
    const char* what;
    uint32_t sizes[4];
};

void PrintTo(const WriteRow& row, std::ostream* out) { *out << row.what; }

const WriteRow kWriteRows[] = {
    {"the database's four pieces", {80, 8, 16, 25600}},
    {"a piece larger than the buffer after a small one", {10, kSeamBuffer + 5000, 10}},
    {"pieces that fill the buffer, then one byte", {kSeamBuffer - 100, 100, 1}},
    {"nothing", {}},
};

class SeamWrites : public FileSeamTest, public ::testing::WithParamInterface<WriteRow> {};

TEST_P(SeamWrites, GoOutWholeAndInOrder)
{
    std::string path = PathOf("out.pdb");
    WriteFileBytes(path, Pattern(70000, 9));  // longer than any row writes: it is replaced, not overwritten
    Bytes expected;
    FileHandle file = CreateForWriting(path.c_str());
    ASSERT_NE(file, kNoFile);
    for (uint32_t i = 0; i < 4 && GetParam().sizes[i] != 0; ++i) {
        Bytes piece = Pattern(GetParam().sizes[i], uint8_t(i + 1));
        EXPECT_TRUE(WriteBytes(file, piece.data(), uint32_t(piece.size())));
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    EXPECT_TRUE(FinishOutput(file, path.c_str(), true));
    Bytes written = ReadFileBytes(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the file differs from the pieces written";
    EXPECT_EQ(SnapshotFolder(folder).size(), 1u) << "a temporary file is left";
}

// A file size limit stops the bytes part way, as a full disk does: the write
// or, for gathered bytes, the finish says so, and the file that had the name
// keeps it, byte for byte, with nothing else left in the folder.
TEST_P(SeamWrites, ThatStopPartWayAreReportedAndKeepTheFileThere)
{
    if (GetParam().sizes[0] == 0) GTEST_SKIP() << "nothing to stop";
    std::string path = PathOf("out.pdb");
    Bytes old = Pattern(70000, 9);
    WriteFileBytes(path, old);
    struct rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    struct rlimit small = previous;
    small.rlim_cur = 20;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    FileHandle file = CreateForWriting(path.c_str());
    ASSERT_NE(file, kNoFile);
    setrlimit(RLIMIT_FSIZE, &small);
    bool allWritten = true;
    for (uint32_t i = 0; i < 4 && GetParam().sizes[i] != 0; ++i) {
        Bytes piece = Pattern(GetParam().sizes[i], 0);
        allWritten = WriteBytes(file, piece.data(), uint32_t(piece.size())) && allWritten;
    }
    bool finished = FinishOutput(file, path.c_str(), allWritten);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(SnapshotFolder(folder) == (FolderSnapshot{{"out.pdb", old}}));
}

INSTANTIATE_TEST_SUITE_P(PosixSeam, SeamWrites, ::testing::ValuesIn(kWriteRows));

// Open files keep their own bytes and positions, a file opened after one was
// closed starts afresh, and a handle that is not open is refused.
TEST_F(FileSeamTest, OpenFilesAreApart)
{
    Bytes a = Pattern(30000, 1), b = Pattern(50000, 2);
    WriteFileBytes(PathOf("a.bmp"), a);
    WriteFileBytes(PathOf("b.bmp"), b);
    FileHandle first = OpenForReading(PathOf("a.bmp").c_str());
    FileHandle second = OpenForReading(PathOf("b.bmp").c_str());
    FileHandle output = CreateForWriting(PathOf("c.pdb").c_str());
    ASSERT_NE(first, kNoFile);
    ASSERT_NE(second, kNoFile);
    ASSERT_NE(output, kNoFile);
    uint8_t fromA[100], fromB[100];
    ASSERT_EQ(ReadBytes(first, fromA, 50), 50u);
    ASSERT_EQ(ReadBytes(second, fromB, 100), 100u);
    EXPECT_TRUE(WriteBytes(output, fromB, 100));
    ASSERT_EQ(ReadBytes(first, fromA + 50, 50), 50u);
    EXPECT_TRUE(Bytes(fromA, fromA + 100) == Bytes(a.begin(), a.begin() + 100));
    EXPECT_TRUE(Bytes(fromB, fromB + 100) == Bytes(b.begin(), b.begin() + 100));
    EXPECT_FALSE(WriteBytes(first, fromA, 1)) << "an input is not written";
    EXPECT_EQ(ReadBytes(output, fromA, 1), 0u) << "a database is not read";
    EXPECT_TRUE(CloseFile(first));
    EXPECT_TRUE(CloseFile(second));
    EXPECT_TRUE(FinishOutput(output, PathOf("c.pdb").c_str(), true));
    EXPECT_TRUE(ReadFileBytes(PathOf("c.pdb")) == Bytes(b.begin(), b.begin() + 100));

    FileHandle again = OpenForReading(PathOf("b.bmp").c_str());
    ASSERT_NE(again, kNoFile);
    uint8_t start[10];
    ASSERT_EQ(ReadBytes(again, start, 10), 10u);
    EXPECT_TRUE(Bytes(start, start + 10) == Bytes(b.begin(), b.begin() + 10)) << "reads from the file's start";
    EXPECT_TRUE(CloseFile(again));

    for (FileHandle closed : {kNoFile, first, FileHandle(1000)}) {
        SCOPED_TRACE(closed);
        EXPECT_EQ(ReadBytes(closed, start, 10), 0u);
        EXPECT_FALSE(WriteBytes(closed, start, 10));
        EXPECT_FALSE(SeekTo(closed, 0));
        EXPECT_FALSE(CloseFile(closed));
        EXPECT_FALSE(FinishOutput(closed, PathOf("c.pdb").c_str(), true));
    }
}

mode_t ModeOf(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Until it is finished whole, an output is a hidden file beside its name,
// which keeps the file it had; a name too long to take the temporary's
// marks whole is cut in the temporary's name. Finished, the new file has the
// old one's mode, and another name of the old file (a hard link) keeps it.
TEST_F(FileSeamTest, AnOutputTakesItsNameOnlyWhenFinishedWhole)
{
    std::string otherFolder = MakeTempFolder();
    for (const std::string& name : {std::string("out.pdb"), std::string(251, 'n') + ".pdb"}) {
        SCOPED_TRACE(name.size());
        std::string path = PathOf(name);
        Bytes old = Pattern(30000, 3), written = Pattern(25704, 4);
        WriteFileBytes(path, old);
        chmod(path.c_str(), 0640);
        std::string otherName = JoinPath(otherFolder, "other.pdb");
        ASSERT_TRUE(MakeHardLink(path, otherName));
        for (bool whole : {false, true}) {
            SCOPED_TRACE(whole ? "finished whole" : "given up");
            FileHandle file = CreateForWriting(path.c_str());
            ASSERT_NE(file, kNoFile);
            ASSERT_TRUE(WriteBytes(file, written.data(), 25704));
            ASSERT_TRUE(WriteBytes(file, written.data(), 0));
            FolderSnapshot whileOpen = SnapshotFolder(folder);
            ASSERT_EQ(whileOpen.size(), 2u);
            EXPECT_TRUE(whileOpen[name] == old);
            whileOpen.erase(name);
            EXPECT_EQ(whileOpen.begin()->first.rfind("." + name.substr(0, 200), 0), 0u)
                << "the temporary file is " << whileOpen.begin()->first;
            EXPECT_EQ(FinishOutput(file, path.c_str(), whole), whole);
            FolderSnapshot after = SnapshotFolder(folder);
            EXPECT_TRUE(after == (FolderSnapshot{{name, whole ? written : old}}));
            EXPECT_EQ(ModeOf(path), 0640u);
            EXPECT_TRUE(ReadFileBytes(otherName) == old);
        }
        remove(path.c_str());
        remove(otherName.c_str());
    }
    RemoveTempFolder(otherFolder);
}

// Two outputs of one name at once get temporary files of their own; the
// one finished last stands.
TEST_F(FileSeamTest, OutputsOfOneNameAtOnceStayApart)
{
    std::string path = PathOf("out.pdb");
    Bytes first = Pattern(100, 1), second = Pattern(200, 2);
    FileHandle a = CreateForWriting(path.c_str());
    FileHandle b = CreateForWriting(path.c_str());
    ASSERT_NE(a, kNoFile);
    ASSERT_NE(b, kNoFile);
    EXPECT_TRUE(WriteBytes(a, first.data(), 100));
    EXPECT_TRUE(WriteBytes(b, second.data(), 200));
    EXPECT_EQ(SnapshotFolder(folder).size(), 2u);
    EXPECT_TRUE(FinishOutput(b, path.c_str(), true));
    EXPECT_TRUE(FinishOutput(a, path.c_str(), true));
    EXPECT_TRUE(SnapshotFolder(folder) == (FolderSnapshot{{"out.pdb", first}}));
}

// What a stopped run does (in a child, since the seam takes no new output
// after it): every output not finished is gone, and the names keep their files.
TEST_F(FileSeamTest, RemovingTheTemporaryFilesLeavesTheNamesAsTheyWere)
{
    Bytes old = Pattern(30000, 5);
    WriteFileBytes(PathOf("kept.pdb"), old);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Bytes bytes = Pattern(40000, 6);
        for (const char* name : {"kept.pdb", "new.pdb", "new.palm.png"}) {
            FileHandle file = CreateForWriting(PathOf(name).c_str());
            if (file == kNoFile || !WriteBytes(file, bytes.data(), uint32_t(bytes.size()))) _exit(2);
        }
        RemoveTemporaryFiles();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(SnapshotFolder(folder) == (FolderSnapshot{{"kept.pdb", old}}));
}

}  // namespace
