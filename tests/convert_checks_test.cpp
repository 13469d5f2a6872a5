// Each check of a dropped file, in the order they run, with its line; a file
// that fails a check is closed and leaves the folder as it was.

#include <cstring>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "conversion_fixture.h"
#include "convert.h"

namespace {

enum class Input { kBitmap, kNothing, kFolder };

struct CheckRow {
    const char* what;
    const char* fileName;
    Input input;
    void (*change)(BitmapFields*);  // applied to the valid fixture
    int keepBytes;                // the file cut to this many bytes; -1 keeps it whole
    const char* expectedLine;
};

void NoChange(BitmapFields*) {}

const CheckRow kCheckRows[] = {
    {"another extension, never opened", "cat.bmp.txt", Input::kBitmap, NoChange, -1, kNotABitmap},
    {"no extension", "cat", Input::kBitmap, NoChange, -1, kNotABitmap},
    {"an extension that only starts like .bmp", "cat.bmpx", Input::kBitmap, NoChange, -1, kNotABitmap},
    {"missing file", "gone.bmp", Input::kNothing, NoChange, -1, kCannotOpen},
    {"a folder named like a bitmap", "folder.bmp", Input::kFolder, NoChange, -1, kCannotOpen},
    {"other first bytes", "png.bmp", Input::kBitmap, [](BitmapFields* s) { s->magic[1] = 'A'; }, -1, kNotABitmap},
    {"other first bytes and a bad size: the bytes come first", "both.bmp", Input::kBitmap,
     [](BitmapFields* s) { s->magic[0] = 'b'; s->width = 10; }, -1, kNotABitmap},
    {"160 x 161", "tall.bmp", Input::kBitmap, [](BitmapFields* s) { s->height = 161; }, -1, kBadSize},
    {"161 x 160", "wide.bmp", Input::kBitmap, [](BitmapFields* s) { s->width = 161; }, -1, kBadSize},
    {"top-down rows", "topdown.bmp", Input::kBitmap, [](BitmapFields* s) { s->height = -160; }, -1, kBadSize},
    {"a bad size and 24 bits: the size comes first", "both2.bmp", Input::kBitmap,
     [](BitmapFields* s) { s->width = 320; s->bitCount = 24; }, -1, kBadSize},
    {"1 bit", "mono.bmp", Input::kBitmap, [](BitmapFields* s) { s->bitCount = 1; }, -1, kBadColourCount},
    {"4 bits", "16.bmp", Input::kBitmap, [](BitmapFields* s) { s->bitCount = 4; }, -1, kBadColourCount},
    {"16 bits", "hi.bmp", Input::kBitmap, [](BitmapFields* s) { s->bitCount = 16; }, -1, kBadColourCount},
    {"24 bits", "true.bmp", Input::kBitmap, [](BitmapFields* s) { s->bitCount = 24; }, -1, kBadColourCount},
    {"32 bits", "alpha.bmp", Input::kBitmap, [](BitmapFields* s) { s->bitCount = 32; }, -1, kBadColourCount},
    // Bytes that a short file lacks read as zero.
    {"an empty file", "empty.bmp", Input::kBitmap, NoChange, 0, kNotABitmap},
    {"only the file header", "header.bmp", Input::kBitmap, NoChange, 14, kBadSize},
    {"cut before the height", "cut.bmp", Input::kBitmap, NoChange, 22, kBadSize},
    {"cut before the bit count", "cut2.bmp", Input::kBitmap, NoChange, 28, kBadColourCount},
};

class Checks : public ConversionTest, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(Checks, FailWithTheirLineAndLeaveTheFolderAlone)
{
    const CheckRow& row = GetParam();
    std::string path = PathOf(row.fileName);
    if (row.input == Input::kBitmap) {
        BitmapFields fields = FixtureFields();
        row.change(&fields);
        Bytes bytes = BuildBitmap(fields);
        if (row.keepBytes >= 0) bytes.resize(row.keepBytes);
        WriteFileBytes(path, bytes);
    } else if (row.input == Input::kFolder) {
        MakeFolder(path);
    }
    FolderSnapshot before = SnapshotFolder(folder);
    OpenFilesMark open = MarkOpenFiles();

    Convert(path);

    ASSERT_EQ(g_loggedLines.size(), 1u);
    EXPECT_EQ(g_loggedLines[0], ExpectedLine(row.expectedLine, path));
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_EQ(SnapshotFolder(folder), before);
    EXPECT_TRUE(NothingLeftOpen(open, path));
}

INSTANTIATE_TEST_SUITE_P(EveryCheck, Checks, ::testing::ValuesIn(kCheckRows));

TEST_F(ConversionTest, AnyCaseOfTheExtensionPasses)
{
    for (const char* name : {"Cat.BMP", "dog.Bmp", "owl.bMp"}) {
        std::string path = Put(name, BuildBitmap(FixtureFields()));
        Convert(path);
        EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path)});
    }
}

TEST(ShortPaths, AreNotBitmaps)
{
    for (const char* path : {"", "b", "bmp", ".bm"}) {
        ClearReports();
        ConvertBitmapFile(path);
        EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kNotABitmap, path)}) << path;
    }
}

#ifdef _WIN32
const std::string kRoot = "C:\\";
const std::string kCat = "\x94\x4C";  // 猫 in code page 932, the encoding of paths here
#else
const std::string kRoot = "/";
const std::string kCat = "\xE7\x8C\xAB";  // 猫 in UTF-8
#endif
const int kCatLength = int(kCat.size());

struct LongPathRow {
    const char* what;
    int length;             // bytes of the whole path
    int catAt;              // where 猫 starts; -1 for none
    const char* extension;  // the path's last four bytes
    const char* expectedLine;
    int shownLength;        // bytes of the path that the line shows
};

// A line holds 1,023 bytes. The not-a-bitmap line's own text takes 27 of
// them (× 2, the space 1, ビットマップでない 18, " -> " 4, CR LF 2), which
// leaves 996 for the path; the cannot-open line's takes 17 (開けない is 8),
// which leaves 1,006.
const LongPathRow kLongPathRows[] = {
    {"260 bytes, named as a bitmap", 260, -1, ".bmp", kCannotOpen, 260},
    {"300 bytes, named as a bitmap", 300, 100, ".bmp", kCannotOpen, 300},
    {"300 bytes, another extension: the name is checked first", 300, 100, ".txt", kNotABitmap, 300},
    {"1,100 bytes, 猫 ends at the last byte the line holds", 1100, 996 - kCatLength, ".txt", kNotABitmap, 996},
    {"1,100 bytes, 猫 would end one byte past it: shown without it", 1100, 997 - kCatLength, ".txt", kNotABitmap,
     997 - kCatLength},
    {"1,100 bytes, named as a bitmap", 1100, -1, ".bmp", kCannotOpen, 1006},
};

void PrintTo(const LongPathRow& row, std::ostream* out) { *out << row.what; }

class LongPaths : public ::testing::TestWithParam<LongPathRow> {};

// Longer than the 259 bytes a path buffer holds: the name's checks come
// first, then the path cannot be opened, and nothing is copied into a path
// buffer. The path is shown whole when the line has room for it, and
// otherwise cut at a whole character, so the line keeps its end.
TEST_P(LongPaths, AreCheckedByNameThenCannotBeOpened)
{
    const LongPathRow& row = GetParam();
    std::string path = kRoot + std::string(row.length - kRoot.size() - 4, 'a') + row.extension;
    if (row.catAt >= 0) path.replace(row.catAt, kCatLength, kCat);
    ASSERT_EQ(path.size(), size_t(row.length));

    ClearReports();
    ConvertBitmapFile(path.c_str());

    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(row.expectedLine, path.substr(0, row.shownLength))});
    EXPECT_TRUE(g_alerts.empty());
}

INSTANTIATE_TEST_SUITE_P(PastThePathBuffer, LongPaths, ::testing::ValuesIn(kLongPathRows));

#ifdef _WIN32

// Only the backslash separates folders, and the first byte does not count.
TEST(OddFileNames, HaveNoBackslashAfterTheFirstByte)
{
    // The name is checked before the length: 300 bytes without a backslash.
    std::string longName = std::string(296, 'a') + ".bmp";
    for (const char* path : {"cat.bmp", "\\cat.bmp", "C:cat.bmp", "C:/pics/cat.bmp", longName.c_str()}) {
        ClearReports();
        ConvertBitmapFile(path);
        EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kOddFileName, path)}) << path;
    }
}

#else

// A name without a folder is in the current one.
TEST_F(ConversionTest, ANameWithoutAFolderConvertsInTheCurrentFolder)
{
    Put("here.bmp", BuildBitmap(FixtureFields()));
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    Convert("here.bmp");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, "here.bmp")});
    EXPECT_EQ(PalmPixelsOf(PathOf("here.pdb")), ExpectedFixturePixels());
}

#endif

}  // namespace
