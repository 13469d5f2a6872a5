// What a successful conversion writes: the database beside the input, its
// name, its constant bytes and its pixels, for the ways a valid file can
// store its palette and pixels.

#include <cstring>

#include "conversion_fixture.h"
#include "cp932_text.h"
#include "palm_golden.h"
#include "reference_palette.h"

namespace {

TEST_F(ConversionTest, WritesTheDatabaseBesideTheBitmap)
{
    std::string path = Put("Cat.BMP", BuildBitmap(FixtureFields()));
    Convert(path);

    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path)});
    EXPECT_TRUE(g_alerts.empty());
    Bytes written = ReadFileBytes(PathOf("Cat.pdb"));
    ASSERT_EQ(written.size(), 25704u);
    const uint8_t name[32] = {'C', 'a', 't'};
    EXPECT_EQ(0, memcmp(written.data(), name, 32));
    EXPECT_EQ(0, memcmp(written.data() + 32, kConstantHeaderBytes, 72));
    EXPECT_EQ(Bytes(written.begin() + 104, written.end()), ExpectedFixturePixels());
    EXPECT_EQ(written[104], 125) << "the marked top-left pixel is pure red";
    EXPECT_EQ(ReadFileBytes(path), BuildBitmap(FixtureFields())) << "the input is unchanged";
}

TEST_F(ConversionTest, ReplacesAnExistingDatabase)
{
    std::string path = Put("cat.bmp", BuildBitmap(FixtureFields()));
    Put("cat.pdb", Bytes(40000, 0x55));
    Convert(path);
    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path)});
    EXPECT_EQ(PalmPixelsOf(PathOf("cat.pdb")), ExpectedFixturePixels());
}

struct NameRow {
    std::string stem;
    std::string expectedName;  // the bytes before the zeros
};

TEST_F(ConversionTest, NamesTheDatabaseAfterTheStem)
{
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    const NameRow rows[] = {
        {"Cat", "Cat"},
        {forty, forty.substr(0, 31)},
        {forty.substr(0, 31), forty.substr(0, 31)},
        {"", ""},  // the file ".bmp"
        {"two.dots", "two.dots"},
    };
    for (const NameRow& row : rows) {
        std::string path = Put(row.stem + ".bmp", BuildBitmap(FixtureFields()));
        Convert(path);
        ASSERT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path)}) << row.stem;
        Bytes written = ReadFileBytes(PathOf(row.stem + ".pdb"));
        ASSERT_EQ(written.size(), 25704u);
        Bytes expected(32, 0);
        memcpy(expected.data(), row.expectedName.data(), row.expectedName.size());
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 32), expected) << row.stem;
    }
}

// A Japanese name keeps its characters whole, whatever their second bytes.
TEST_F(ConversionTest, NamesTheDatabaseAfterAJapaneseStem)
{
    // 表 is 95 5C and ソ 83 5C in code page 932: their second byte is a backslash.
    std::string stem = "表ソ";
#ifdef _WIN32
    std::string fileName = Cp932FromUtf8(stem) + ".bmp";
#else
    std::string fileName = stem + ".bmp";  // POSIX names are UTF-8
#endif
    std::string path = Put(fileName, BuildBitmap(FixtureFields()));
    Convert(path);
    ASSERT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path)});
    std::string outputName = fileName.substr(0, fileName.size() - 4) + ".pdb";
    Bytes written = ReadFileBytes(PathOf(outputName));
    ASSERT_EQ(written.size(), 25704u);
    Bytes expected(32, 0);
    const uint8_t cp932[] = {0x95, 0x5C, 0x83, 0x5C};
    memcpy(expected.data(), cp932, sizeof cp932);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 32), expected);
}

struct LayoutRow {
    const char* what;
    void (*change)(BitmapFields*);
    int storedEntries;  // palette entries the conversion should use; the rest are black
};

void UseCount(BitmapFields* fields, int32_t count, size_t entriesStored)
{
    fields->coloursUsed = count;
    fields->palette.resize(entriesStored * 4);
}

const LayoutRow kLayoutRows[] = {
    {"a count of 16", [](BitmapFields* s) { UseCount(s, 16, 16); }, 16},
    {"a count of 1", [](BitmapFields* s) { UseCount(s, 1, 1); }, 1},
    {"a count of 256", [](BitmapFields* s) { UseCount(s, 256, 256); }, 256},
    {"a count above 256 reads 256", [](BitmapFields* s) { UseCount(s, 300, 256); }, 256},
    {"a negative count reads none", [](BitmapFields* s) { UseCount(s, -5, 256); }, 0},
    // Editors write 108- and 124-byte information headers; the palette follows them.
    {"a 108-byte header", [](BitmapFields* s) { s->infoHeaderSize = 108; }, 256},
    {"a 124-byte header", [](BitmapFields* s) { s->infoHeaderSize = 124; }, 256},
    {"a 124-byte header and 16 colours", [](BitmapFields* s) { s->infoHeaderSize = 124; UseCount(s, 16, 16); }, 16},
    {"a header size below 40 still puts the palette at 54", [](BitmapFields* s) { s->infoHeaderSize = 12; }, 256},
    {"pixels not right after the palette", [](BitmapFields* s) { s->pixelDataOffset = 3000; }, 256},
    // As behind a large colour profile: the file is larger than the seam reads at once.
    {"pixels from 20,000 bytes on, to 45,600", [](BitmapFields* s) { s->pixelDataOffset = 20000; }, 256},
    {"a compression other than run-length is read as rows", [](BitmapFields* s) { s->compression = 3; }, 256},
};

class Layouts : public ConversionTest, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(Layouts, GiveTheColoursOfTheStoredPalette)
{
    BitmapFields fields = FixtureFields();
    GetParam().change(&fields);
    std::string path = Put("layout.bmp", BuildBitmap(fields));
    Convert(path);
    ASSERT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path)});

    uint8_t image[160 * 160];
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x) image[y * 160 + x] = FixtureIndex(x, y);
    EXPECT_EQ(PalmPixelsOf(PathOf("layout.pdb")), ExpectedPalmPixels(image, FixturePalette(), GetParam().storedEntries));
}

INSTANTIATE_TEST_SUITE_P(PaletteAndPixelPlacement, Layouts, ::testing::ValuesIn(kLayoutRows));

// Bytes that the file does not supply read as zero: a missing palette is
// black, missing pixels take palette entry 0. Rows are stored bottom first,
// so missing bytes at the end are the top rows.
TEST_F(ConversionTest, ShortFilesConvertWithZerosForWhatIsMissing)
{
    BitmapFields fields = FixtureFields();
    Bytes whole = BuildBitmap(fields);

    Bytes headersOnly(whole.begin(), whole.begin() + 54);
    Convert(Put("headers.bmp", headersOnly));
    ASSERT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, PathOf("headers.bmp"))});
    EXPECT_EQ(PalmPixelsOf(PathOf("headers.pdb")), Bytes(25600, 215));

    const size_t pixelStart = 54 + 1024, keptRows = 100;
    Bytes cut(whole.begin(), whole.begin() + pixelStart + keptRows * 160);
    Convert(Put("cut.bmp", cut));
    ASSERT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, PathOf("cut.bmp"))});
    Bytes expected = ExpectedFixturePixels();
    uint8_t entryZero = uint8_t(ReferenceNearestIndex(0, 0, 255));  // fixture entry 0 is pure blue
    for (size_t i = 0; i < (160 - keptRows) * 160; ++i) expected[i] = entryZero;
    EXPECT_EQ(PalmPixelsOf(PathOf("cut.pdb")), expected);

    fields.pixelDataOffset = 0xFFFFFFF0;  // far beyond the end
    fields.pixelData.clear();
    Convert(Put("far.bmp", BuildBitmap(fields)));
    ASSERT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, PathOf("far.bmp"))});
    EXPECT_EQ(PalmPixelsOf(PathOf("far.pdb")), Bytes(25600, entryZero));
}

TEST_F(ConversionTest, ALineNamesTheOutputItCannotCreate)
{
    std::string input = Put("locked.bmp", BuildBitmap(FixtureFields()));
    std::string output = Put("locked.pdb", Bytes{'o', 'l', 'd'});
    SetReadOnly(output, true);
    Convert(input);
    SetReadOnly(output, false);
    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kCannotCreate, output)});
    EXPECT_EQ(ReadFileBytes(output), (Bytes{'o', 'l', 'd'})) << "a read-only database is kept";

    input = Put("shelf.bmp", BuildBitmap(FixtureFields()));
    MakeFolder(PathOf("shelf.pdb"));
    Convert(input);
    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kCannotCreate, PathOf("shelf.pdb"))});
}

}  // namespace
