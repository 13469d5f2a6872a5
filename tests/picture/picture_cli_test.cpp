// The command-line tool's picture options as a user runs them: the real tool
// on pictures of every kind, odd and hostile ones among them, its lines, its
// exit status and every file it leaves in the folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "cli_process.h"
#include "picture_writers.h"
#include "read_png.h"

namespace {

const size_t kDatabaseSize = 25704;
const size_t kPixelsAt = 104;  // the record's bitmap header ends here and its pixels start
const uint8_t kPalmRed = 125, kPalmBlue = 95;

class PictureCommandLine : public ::testing::Test {
protected:
    void SetUp() override { folder = MakeTempFolder(); }
    void TearDown() override { RemoveTempFolder(folder); }
    std::string PathOf(const std::string& name) const { return JoinPath(folder, name); }
    CliRun Run(const std::vector<std::string>& arguments)
    {
        CliSetup setup;
        setup.workingFolder = folder;
        return RunCli(arguments, setup);
    }
    void Clear()
    {
        for (const auto& file : SnapshotFolder(folder)) remove(PathOf(file.first).c_str());
    }

    std::string folder;
};

std::string DoneLine(const std::string& name) { return "○ " + name + " 終了。\n"; }
std::string FailedLine(const char* line, const std::string& name) { return std::string("× ") + line + " -> " + name + "\n"; }

Bytes Cut(Bytes file, size_t keep)
{
    file.resize(keep);
    return file;
}

GifPicture TwoFrameGif()
{
    GifPicture gif = RedGif(20, 10);
    GifFrame second = gif.frames[0];
    second.indices.assign(200, 0);
    gif.frames.push_back(second);
    return gif;
}

// Each file alone, with the plain fit and with everything the path does: one
// line, the exit status of the default mode, and no file but the database
// (and the preview) of a picture that converted. The decoders' own tests
// show where each is refused and that nothing was allocated for a size
// beyond the caps; here the whole tool must say so and leave nothing behind.
TEST_F(PictureCommandLine, EachOddOrHostileFileGetsOneLineAndNothingElse)
{
    JpegPicture jpeg;
    PngPicture png;
    png.width = 40;
    png.height = 30;
    GifPicture noFrames = TwoFrameGif();
    noFrames.frames.clear();
    PngPicture onePixel;
    onePixel.width = onePixel.height = 1;
    onePixel.samples = {0, 0, 255};
    PngPicture greyAlpha16 = png;
    greyAlpha16.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha16.bitDepth = 16;
    JpegPicture cmyk;
    cmyk.input = cmyk.stored = JCS_CMYK;
    JpegPicture turned;
    turned.app1Markers = {ExifBlock(6, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_0)};
    JpegPicture withProfile;
    withProfile.iccProfile = SrgbProfileBytes();
    JpegPicture progressiveGrey;
    progressiveGrey.input = progressiveGrey.stored = JCS_GRAYSCALE;
    progressiveGrey.scans = {jpeg_scan_info{1, {0}, 0, 0, 0, 0}, jpeg_scan_info{1, {0}, 1, 63, 0, 0}};
    JpegPicture profileChunkMissing;
    profileChunkMissing.app2Markers = {IccChunk(1, 3, {1, 2, 3}), IccChunk(3, 3, {7, 8, 9})};
    Bytes os2 = WriteOs2Bmp(40, 30, 24, {}, BmpRows(40, 30, 24, false, std::vector<uint32_t>(40 * 30, 0x3366CC)));
    Bytes wholeJpeg = WriteJpeg(jpeg), wholePng = WritePng(png);

    struct Row {
        const char* what;
        std::string name;
        Bytes file;
        const char* failure;  // the line's text; none: converted
    } rows[] = {
        {"an empty file", "empty.png", {}, "ビットマップでない"},
        {"text named .jpg", "notes.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}, "ビットマップでない"},
        {"a JPEG cut in half", "cut.jpg", Cut(wholeJpeg, wholeJpeg.size() / 2), "ビットマップでない"},
        {"a PNG cut in half", "cut.png", Cut(wholePng, wholePng.size() / 2), "ビットマップでない"},
        {"a PNG header of 40,000 x 40,000", "huge.png", PngHeaderOnly(40000, 40000), "サイズ不良"},
        {"a GIF frame of 50,000 x 50,000", "huge.gif", GifHeaderOnly(16, 16, 50000, 50000), "サイズ不良"},
        {"a JPEG header of 40,000 x 40,000", "huge.jpg", JpegHeaderOnly(jpeg, 40000, 40000), "サイズ不良"},
        {"a progressive JPEG repeating a scan 1,000 times", "scans.jpg", RepeatLastScan(WriteJpeg(progressiveGrey), 1000),
         "ビットマップでない"},
        {"a GIF without frames", "empty.gif", WriteGif(noFrames), "ビットマップでない"},
        {"a 1 x 1 picture", "dot.png", WritePng(onePixel), nullptr},
        {"16-bit grey with alpha", "grey.png", WritePng(greyAlpha16), nullptr},
        {"a CMYK JPEG", "ink.jpg", WriteJpeg(cmyk), nullptr},
        {"an animated GIF", "moving.gif", WriteGif(TwoFrameGif()), nullptr},
        {"a JPEG turned by EXIF", "phone.jpg", WriteJpeg(turned), nullptr},
        {"a JPEG with an ICC profile", "profiled.jpg", WriteJpeg(withProfile), nullptr},
        {"a JPEG whose ICC profile lacks a chunk: the profile ignored", "chunks.jpg", WriteJpeg(profileChunkMissing),
         nullptr},
        {"an OS/2 bitmap", "os2.bmp", os2, nullptr},
    };
    const std::vector<std::vector<std::string>> optionSets = {{"--fit"}, {"--fit=pad", "--dither", "--preview"}};
    for (const Row& row : rows) {
        for (const std::vector<std::string>& options : optionSets) {
            SCOPED_TRACE(std::string(row.what) + ", " + options[0]);
            Clear();
            WriteFileBytes(PathOf(row.name), row.file);
            FolderSnapshot before = SnapshotFolder(folder);
            std::vector<std::string> arguments = options;
            arguments.push_back(row.name);
            CliRun run = Run(arguments);

            EXPECT_EQ(run.out, row.failure ? FailedLine(row.failure, row.name) : DoneLine(row.name));
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.exitStatus, row.failure ? 1 : 0);
            FolderSnapshot after = SnapshotFolder(folder);
            std::string stem = row.name.substr(0, row.name.rfind('.'));
            if (!row.failure) {
                EXPECT_EQ(after[stem + ".pdb"].size(), kDatabaseSize);
                after.erase(stem + ".pdb");
                if (options.back() == "--preview") {
                    EXPECT_TRUE(ReadPngFile(PathOf(stem + ".palm.png")).read);
                    after.erase(stem + ".palm.png");
                }
            }
            EXPECT_EQ(after, before);
        }
    }
}

// A picture whose database would be the picture itself is never written over.
TEST_F(PictureCommandLine, APictureNamedLikeItsDatabaseIsLeftAlone)
{
    WriteFileBytes(PathOf("x.pdb"), WritePng(PngPicture()));
    FolderSnapshot before = SnapshotFolder(folder);
    CliRun run = Run({"--fit", "--dither", "--preview", "x.pdb"});
    EXPECT_EQ(run.out, FailedLine("作成できない", "x.pdb"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(SnapshotFolder(folder), before);
}

// A phone holds its camera sideways and says so in EXIF: the picture stored
// with its marked corner at the top left is shown with it at the top right
// (orientation 6, turned a quarter clockwise).
TEST_F(PictureCommandLine, TurnsAPhonePhotoUpright)
{
    JpegPicture photo;
    photo.width = photo.height = 160;
    photo.app1Markers = {ExifBlock(6, EXIF_BYTE_ORDER_MOTOROLA, EXIF_IFD_0)};
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x) {
            bool marked = x < 80 && y < 80;
            photo.samples.insert(photo.samples.end(), {uint8_t(marked ? 255 : 0), 0, uint8_t(marked ? 0 : 255)});
        }
    WriteFileBytes(PathOf("phone.jpg"), WriteJpeg(photo));
    CliRun run = Run({"--fit", "phone.jpg"});
    ASSERT_EQ(run.out, DoneLine("phone.jpg"));
    Bytes database = ReadFileBytes(PathOf("phone.pdb"));
    ASSERT_EQ(database.size(), kDatabaseSize);
    auto shown = [&](int x, int y) { return database[kPixelsAt + 160 * y + x]; };
    EXPECT_EQ(shown(159, 0), kPalmRed);
    EXPECT_EQ(shown(80, 79), kPalmRed);
    EXPECT_EQ(shown(0, 0), kPalmBlue);
    EXPECT_EQ(shown(79, 0), kPalmBlue);
    EXPECT_EQ(shown(159, 80), kPalmBlue);
}

// A phone photograph stored on its side, 320 x 160, to be turned a quarter
// clockwise (EXIF orientation 6): upright it is 160 x 320, its stored
// top-left 80 x 80 (red) at the top right, the rest blue.
Bytes SidewaysPhoto()
{
    JpegPicture photo;
    photo.width = 320;
    photo.height = 160;
    photo.app1Markers = {ExifBlock(6, EXIF_BYTE_ORDER_MOTOROLA, EXIF_IFD_0)};
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 320; ++x) {
            bool marked = x < 80 && y < 80;
            photo.samples.insert(photo.samples.end(), {uint8_t(marked ? 255 : 0), 0, uint8_t(marked ? 0 : 255)});
        }
    return WriteJpeg(photo);
}

// --square names the centred square as well as any other: given, it makes
// the database that --fit alone makes, byte for byte (a JPEG decoded at the
// same scale, a bitmap by the default mode's conversion).
TEST_F(PictureCommandLine, TheCentredSquareGivenGivesTheDatabaseOfTheFitAlone)
{
    JpegPicture phone;
    phone.width = 1000, phone.height = 700, phone.fullChroma = false, phone.quality = 90;
    phone.app1Markers = {ExifBlock(6, EXIF_BYTE_ORDER_INTEL, EXIF_IFD_0)};  // 700 x 1000 upright
    PngPicture wide;
    wide.width = 640, wide.height = 480;
    struct Row {
        std::string name;
        Bytes file;
        std::string square;
    } rows[] = {
        {"wide.png", WritePng(wide), "--square=80,0,480"},
        {"phone.jpg", WriteJpeg(phone), "--square=0,150,700"},
        {"fixture.bmp", BuildBitmap(FixtureFields()), "--square=0,0,160"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Clear();
        WriteFileBytes(PathOf(row.name), row.file);
        std::string database = PathOf(row.name.substr(0, row.name.find('.')) + ".pdb");
        ASSERT_EQ(Run({"--fit", "--dither", row.name}).out, DoneLine(row.name));
        Bytes centred = ReadFileBytes(database);
        CliRun run = Run({"--fit", "--dither", row.square, row.name});
        ASSERT_EQ(run.out, DoneLine(row.name));
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_TRUE(ReadFileBytes(database) == centred);
    }
}

// The square lies in the picture as it is shown, after its EXIF orientation.
TEST_F(PictureCommandLine, TakesTheSquareOfThePictureShownUpright)
{
    WriteFileBytes(PathOf("phone.jpg"), SidewaysPhoto());
    struct Row {
        const char* square;
        uint8_t left, right;  // the colours of the database's left and right quarters, off the edges
    } rows[] = {
        {"--square=80,0,80", kPalmRed, kPalmRed},
        {"--square=0,0,80", kPalmBlue, kPalmBlue},
        {"--square=40,0,80", kPalmBlue, kPalmRed},
        {"--square=80,240,80", kPalmBlue, kPalmBlue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.square);
        CliRun run = Run({"--fit", row.square, "phone.jpg"});
        ASSERT_EQ(run.out, DoneLine("phone.jpg"));
        Bytes database = ReadFileBytes(PathOf("phone.pdb"));
        ASSERT_EQ(database.size(), kDatabaseSize);
        for (int y : {20, 80, 140}) {
            EXPECT_EQ(database[kPixelsAt + 160 * y + 20], row.left) << "row " << y;
            EXPECT_EQ(database[kPixelsAt + 160 * y + 140], row.right) << "row " << y;
        }
    }
}

// A square that does not lie inside the picture: the size is wrong, and the
// message says what the picture holds. Nothing is written.
TEST_F(PictureCommandLine, ASquareOutsideThePictureIsRefused)
{
    WriteFileBytes(PathOf("phone.jpg"), SidewaysPhoto());
    WriteFileBytes(PathOf("wide.png"), WritePng(PngPicture{}));  // 7 x 5
    FolderSnapshot before = SnapshotFolder(folder);
    CliRun run = Run({"--fit", "--square=100,0,100", "phone.jpg", "wide.png"});
    EXPECT_EQ(run.out, FailedLine("サイズ不良", "phone.jpg") + FailedLine("サイズ不良", "wide.png"));
    EXPECT_EQ(run.err,
              "quorvel: --square=100,0,100 does not lie inside the picture, 160 x 320 upright\n"
              "quorvel: --square=100,0,100 does not lie inside the picture, 7 x 5 upright\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(SnapshotFolder(folder), before);
}

// Every bitmap that the default mode converts: the examples, and the fixture
// with what that mode tolerates (a longer header, fewer colours, a file cut
// short). --fit alone gives its database byte for byte, and --preview beside
// the default mode keeps it too and draws it as netpbm's palmtopnm did when
// the examples were made.
TEST_F(PictureCommandLine, FitAloneGivesTheDefaultModesDatabase)
{
    BitmapFields longHeader = FixtureFields();
    longHeader.infoHeaderSize = 124;
    BitmapFields fewColours = FixtureFields();
    fewColours.coloursUsed = 16;
    fewColours.palette.resize(16 * 4);
    Bytes whole = BuildBitmap(FixtureFields());

    struct Row {
        std::string name;
        Bytes file;
        bool isExample;  // examples/<name>.pdb and .palm.png were made from it
    } rows[] = {
        {"debian", ReadFileBytes(QUORVEL_EXAMPLES "/debian.bmp"), true},
        {"granite", ReadFileBytes(QUORVEL_EXAMPLES "/granite.bmp"), true},
        {"rose", ReadFileBytes(QUORVEL_EXAMPLES "/rose.bmp"), true},
        {"wizard", ReadFileBytes(QUORVEL_EXAMPLES "/wizard.bmp"), true},
        {"long-header", BuildBitmap(longHeader), false},
        {"few-colours", BuildBitmap(fewColours), false},
        {"cut-short", Cut(whole, whole.size() - 3000), false},
        {"headers-cut-after-the-bit-count", Cut(whole, 30), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.file.empty());
        std::string bitmap = row.name + ".bmp", database = PathOf(row.name + ".pdb");
        Bytes today;
        for (const std::vector<std::string>& options :
             std::vector<std::vector<std::string>>{{}, {"--fit"}, {"--preview"}}) {
            SCOPED_TRACE(options.empty() ? "default" : options[0]);
            Clear();
            WriteFileBytes(PathOf(bitmap), row.file);
            std::vector<std::string> arguments = options;
            arguments.push_back(bitmap);
            CliRun run = Run(arguments);
            EXPECT_EQ(run.out, DoneLine(bitmap));
            EXPECT_EQ(run.exitStatus, 0);
            Bytes written = ReadFileBytes(database);
            ASSERT_EQ(written.size(), kDatabaseSize);
            if (options.empty()) today = written;
            EXPECT_TRUE(written == today);
            if (row.isExample) {
                EXPECT_TRUE(written == ReadFileBytes(QUORVEL_EXAMPLES "/" + row.name + ".pdb"));
            }
            EXPECT_EQ(SnapshotFolder(folder).size(), options == std::vector<std::string>{"--preview"} ? 3u : 2u);
        }
        if (!row.isExample) continue;
        // palmtopnm draws entry 215 as (17, 17, 17), where the device and so
        // the preview has black.
        ReadPng preview = ReadPngFile(PathOf(row.name + ".palm.png"));
        ReadPng netpbm = ReadPngFile(QUORVEL_EXAMPLES "/" + row.name + ".palm.png");
        ASSERT_TRUE(preview.read);
        ASSERT_TRUE(netpbm.read);
        ASSERT_EQ(preview.rgb.size(), netpbm.rgb.size());
        for (size_t i = 0; i < netpbm.rgb.size(); i += 3) {
            bool netpbmBlack = netpbm.rgb[i] == 17 && netpbm.rgb[i + 1] == 17 && netpbm.rgb[i + 2] == 17;
            for (size_t c = 0; c < 3; ++c) {
                ASSERT_EQ(preview.rgb[i + c], netpbmBlack ? 0 : netpbm.rgb[i + c]) << "pixel " << i / 3;
            }
        }
    }
}

// Many files in one run are converted on all cores: each file's line, and
// its messages, come in the order the files were given, and every file is
// what a run of it alone makes of it, byte for byte.
TEST_F(PictureCommandLine, ABatchGivesTheLinesInOrderAndTheFilesOfOneRunEach)
{
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        PngPicture png;
        png.width = 30 + 7 * i;
        png.height = 200 - 5 * i;
        std::string name = "p" + std::to_string(23 - i) + ".png";  // given in an order no listing has
        WriteFileBytes(PathOf(name), WritePng(png));
        names.push_back(name);
        if (i % 4 == 1) {
            std::string text = "notes" + std::to_string(i) + ".jpg";
            WriteFileBytes(PathOf(text), {'n', 'o', '\n'});
            names.push_back(text);
        }
        if (i % 6 == 2) {
            JpegPicture jpeg;
            jpeg.width = 90 + i;
            std::string name = "j" + std::to_string(i) + ".jpg";
            WriteFileBytes(PathOf(name), WriteJpeg(jpeg));
            names.push_back(name);
        }
    }
    WriteFileBytes(PathOf("huge.png"), PngHeaderOnly(40000, 40000));
    WriteFileBytes(PathOf("cat.bmp"), BuildBitmap(FixtureFields()));
    WriteFileBytes(PathOf("stuck.gif"), WriteGif(RedGif(20, 10)));
    MakeFolder(PathOf("stuck.palm.png"));  // its preview cannot be written
    names.insert(names.begin() + 5, "huge.png");
    names.insert(names.begin() + 11, "cat.bmp");
    names.insert(names.begin() + 17, "stuck.gif");
    const std::vector<std::string> options = {"--fit", "--dither", "--preview"};

    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), names.begin(), names.end());
    CliRun batch = Run(arguments);
    FolderSnapshot afterBatch = SnapshotFolder(folder);

    std::string out, err;
    for (const std::string& name : names) {
        std::string stem = name.substr(0, name.rfind('.'));
        remove(PathOf(stem + ".pdb").c_str());
        if (name != "stuck.gif") remove(PathOf(stem + ".palm.png").c_str());
        std::vector<std::string> alone = options;
        alone.push_back(name);
        CliRun run = Run(alone);
        out += run.out;
        err += run.err;
    }
    EXPECT_EQ(batch.out, out);
    EXPECT_EQ(batch.err, err);
    EXPECT_NE(err.find("quorvel: could not write the preview stuck.palm.png"), std::string::npos);
    EXPECT_EQ(batch.exitStatus, 1);
    EXPECT_TRUE(SnapshotFolder(folder) == afterBatch);
}

// Files whose inputs and outputs meet are converted in the order given, one
// after the other: whatever the timing, the batch gives the lines and the
// files of one run per file. Each row starts from the same folder, and its
// batch is run again and again to meet the races there were.
TEST_F(PictureCommandLine, FilesThatMeetGiveWhatOneFileAtATimeGives)
{
    JpegPicture large;
    large.width = 1200;
    large.height = 900;
    PngPicture small;
    small.width = 30;
    small.height = 20;
    const Bytes slow = WriteJpeg(large), quick = WritePng(small);
    struct Entry {
        std::string name;
        Bytes file;
        std::string linkTo;  // a symbolic link instead, to this
    };
    struct Row {
        const char* what;
        std::vector<Entry> entries;
        std::vector<std::string> arguments;
    } rows[] = {
        {"two pictures of one stem", {{"a.jpg", slow, ""}, {"a.png", quick, ""}}, {"a.jpg", "a.png"}},
        {"a picture named like the other's database", {{"x.jpg", slow, ""}, {"x.pdb", quick, ""}}, {"x.jpg", "x.pdb"}},
        {"a picture named like the other's preview", {{"a.jpg", slow, ""}, {"a.palm.png", quick, ""}},
         {"a.jpg", "a.palm.png"}},
        {"the same picture twice", {{"b.png", slow, ""}}, {"b.png", "b.png"}},
        {"one picture through two names of its folder", {{"b.jpg", slow, ""}, {"here", {}, "."}},
         {"b.jpg", "./here/b.jpg"}},
        {"a link to a preview that the first file replaces",
         {{"a.jpg", slow, ""}, {"a.palm.png", quick, ""}, {"view.png", {}, "a.palm.png"}}, {"a.jpg", "view.png"}},
        {"a link to a preview that the first file makes", {{"a.jpg", slow, ""}, {"later.png", {}, "a.palm.png"}},
         {"a.jpg", "later.png"}},
    };
    const std::vector<std::string> options = {"--fit", "--preview"};
    auto putEntries = [&](const Row& row) {
        Clear();
        remove(PathOf("here").c_str());
        for (const Entry& entry : row.entries) {
            if (entry.linkTo.empty())
                WriteFileBytes(PathOf(entry.name), entry.file);
            else
                ASSERT_EQ(symlink(entry.linkTo.c_str(), PathOf(entry.name).c_str()), 0);
        }
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        putEntries(row);
        std::string out, err;
        int status = 0;
        for (const std::string& name : row.arguments) {
            std::vector<std::string> alone = options;
            alone.push_back(name);
            CliRun run = Run(alone);
            out += run.out;
            err += run.err;
            status = run.exitStatus != 0 ? run.exitStatus : status;
        }
        FolderSnapshot oneAtATime = SnapshotFolder(folder);
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            putEntries(row);
            CliRun batch = Run(arguments);
            EXPECT_EQ(batch.out, out);
            EXPECT_EQ(batch.err, err);
            EXPECT_EQ(batch.exitStatus, status);
            EXPECT_TRUE(SnapshotFolder(folder) == oneAtATime) << "the files differ from one run per file";
        }
    }
    remove(PathOf("here").c_str());
}

// An RGB PNG of width x height pixels, written a row at a time so that the
// test never holds the picture: its colours change along the rows only, so
// that it takes little room on the disk.
Bytes WriteLargePng(int width, int height)
{
    Bytes file;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    png_set_write_fn(
        writer, &file,
        [](png_structp png, png_bytep data, size_t length) {
            Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(writer, 1);
    png_write_info(writer, info);
    Bytes row(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[3 * x] = uint8_t(x * 3);
        row[3 * x + 1] = uint8_t(x / 20);
        row[3 * x + 2] = uint8_t(255 - x);
    }
    for (int y = 0; y < height; ++y) png_write_row(writer, row.data());
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return file;
}

// Under a limit of the address space that one of these pictures converts
// in, alone, and that four of them together would not fit in (their samples
// alone take 360 MB), the batch converts every one, as one run per file does:
// a file that ran out of memory while others converted is converted again
// alone. (The sanitizers reserve terabytes of address space: not there.)
TEST_F(PictureCommandLine, ABatchUnderAnAddressSpaceLimitConvertsWhatOneFileAtATimeConverts)
{
#ifdef QUORVEL_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
    const int width = 6000, height = 5000;
    const long limit = 250L << 20;
    ASSERT_GT(4L * width * height * 3, limit);
    Bytes picture = WriteLargePng(width, height);
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        names.push_back("large" + std::to_string(i) + ".png");
        WriteFileBytes(PathOf(names.back()), picture);
    }
    CliSetup limited;
    limited.workingFolder = folder;
    limited.addressSpaceLimit = limit;
    std::string out;
    for (const std::string& name : names) {
        CliRun alone = RunCli({"--fit", name}, limited);
        ASSERT_EQ(alone.out, DoneLine(name)) << alone.err;
        out += alone.out;
    }
    FolderSnapshot oneAtATime = SnapshotFolder(folder);
    for (const std::string& name : names) remove(PathOf(name.substr(0, name.size() - 4) + ".pdb").c_str());

    std::vector<std::string> arguments = {"--fit"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    CliRun batch = RunCli(arguments, limited);
    EXPECT_EQ(batch.out, out);
    EXPECT_EQ(batch.err, "");
    EXPECT_EQ(batch.exitStatus, 0);
    EXPECT_TRUE(SnapshotFolder(folder) == oneAtATime);
}

// The exact conversion reads only what it needs of a bitmap, and --fit
// decides from the first bytes alone that it is one: bytes beyond the file
// cap that follow are never read, as without options.
TEST_F(PictureCommandLine, ABitmapFollowedByMoreThanTheFileCapIsStillTheDefaultModes)
{
    WriteFileBytes(PathOf("long.bmp"), BuildBitmap(FixtureFields()));
    ASSERT_EQ(truncate(PathOf("long.bmp").c_str(), off_t(600) << 20), 0);  // sparse: takes no disk
    Bytes today;
    for (const char* option : {"--preview", "--fit"}) {
        SCOPED_TRACE(option);
        remove(PathOf("long.pdb").c_str());
        CliRun run = Run({option, "long.bmp"});
        EXPECT_EQ(run.out, DoneLine("long.bmp"));
        EXPECT_EQ(run.exitStatus, 0);
        Bytes written = ReadFileBytes(PathOf("long.pdb"));
        EXPECT_EQ(written.size(), kDatabaseSize);
        if (today.empty()) today = written;
        EXPECT_TRUE(written == today);
    }
}

// The Windows program cannot open a path over 259 bytes; the picture path
// keeps every path whole, a bitmap's too.
TEST_F(PictureCommandLine, ABitmapAtAPathOver259BytesConvertsWithFit)
{
    std::string deep = std::string(150, 'a') + "/" + std::string(150, 'b');
    MakeFolder(PathOf(std::string(150, 'a')));
    MakeFolder(PathOf(deep));
    std::string longPath = deep + "/cat.bmp";
    ASSERT_GT(longPath.size(), 259u);
    Bytes bitmap = BuildBitmap(FixtureFields());
    WriteFileBytes(PathOf("cat.bmp"), bitmap);
    WriteFileBytes(PathOf(longPath), bitmap);
    ASSERT_EQ(Run({"cat.bmp"}).out, DoneLine("cat.bmp"));

    CliRun plain = Run({longPath});
    EXPECT_EQ(plain.out, FailedLine("開けない", longPath));
    CliRun fitted = Run({"--fit", longPath});
    EXPECT_EQ(fitted.out, DoneLine(longPath));
    EXPECT_EQ(fitted.exitStatus, 0);
    EXPECT_TRUE(ReadFileBytes(PathOf(deep + "/cat.pdb")) == ReadFileBytes(PathOf("cat.pdb")));
}

}  // namespace
