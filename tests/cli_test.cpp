// The command-line tool as a user runs it: a real process, its output in
// UTF-8 and its exit status.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "cli_process.h"
#include "test_files.h"

namespace {

// Gives each test a fresh temporary folder, which is also the tool's working folder. A file made
// with Put can therefore be named to the tool by its bare name or by the path that Put returns,
// and the tests use both. A tool that could not be started comes back with exit status -1, which
// none of the expected statuses match.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { folder = MakeTempFolder(); }
    void TearDown() override { RemoveTempFolder(folder); }
    // Runs the tool in the folder, with `extraEnvironment` ("NAME=value")
    // added to this process's environment.
    CliRun Run(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {})
    {
        CliSetup setup;
        setup.workingFolder = folder;
        if (!extraEnvironment.empty()) {
            // The variables go through the env command, so they are set for the tool alone and
            // this process's own environment stays as it is.
            setup.wrapper = {"env"};
            setup.wrapper.insert(setup.wrapper.end(), extraEnvironment.begin(), extraEnvironment.end());
        }
        return RunCli(arguments, setup);
    }
    std::string Put(const std::string& name, const Bytes& bytes)
    {
        WriteFileBytes(JoinPath(folder, name), bytes);
        return JoinPath(folder, name);
    }

    std::string folder;
};

// Mixes good and bad files, and full paths with bare names, to show that a failure does not stop
// the files after it, that each path is printed as it was given, and that a single failure is
// enough for exit status 1.
TEST_F(CommandLine, PrintsOneUtf8LinePerFileInOrder)
{
    std::string good = Put("cat.bmp", BuildBitmap(FixtureFields()));
    BitmapFields deep = FixtureFields();
    deep.bitCount = 24;
    std::string bad = Put("deep.bmp", BuildBitmap(deep));
    BitmapFields tall = FixtureFields();
    tall.height = 161;
    Put("tall.bmp", BuildBitmap(tall));
    BitmapFields other = FixtureFields();
    other.magic[0] = 'X';
    Put("other.bmp", BuildBitmap(other));
    std::string missing = JoinPath(folder, "none.bmp");

    // No notes.txt exists, yet its line says that it is not a bitmap, not that it cannot be
    // opened: the name is checked before the file. cat.bmp is given twice, by path and by name, so
    // its second conversion meets the cat.pdb of the first.
    CliRun run = Run({good, "notes.txt", bad, missing, "tall.bmp", "other.bmp", "cat.bmp"});
    EXPECT_EQ(run.out, "○ " + good + " 終了。\n"
                       "× ビットマップでない -> notes.txt\n"
                       "× 色数不良 -> " + bad + "\n"
                       "× 開けない -> " + missing + "\n"
                       "× サイズ不良 -> tall.bmp\n"
                       "× ビットマップでない -> other.bmp\n"
                       "○ cat.bmp 終了。\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "cat.pdb")).size(), 25704u);
}

TEST_F(CommandLine, ExitsWithZeroWhenEveryFileConverted)
{
    Put("a.bmp", BuildBitmap(FixtureFields()));
    // The extension is accepted in capitals, and the output still gets a small .pdb.
    Put("b.BMP", BuildBitmap(FixtureFields()));
    CliRun run = Run({"a.bmp", "b.BMP"});
    EXPECT_EQ(run.out, "○ a.bmp 終了。\n○ b.BMP 終了。\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(PathExists(JoinPath(folder, "a.pdb")));
    EXPECT_TRUE(PathExists(JoinPath(folder, "b.pdb")));
}

// The path goes out as it was given, even where the database name had to
// become code page 932; the line that cannot create names the output.
TEST_F(CommandLine, KeepsJapanesePathsAsGiven)
{
    Put("写真 1.bmp", BuildBitmap(FixtureFields()));
    // A folder that already has the output's name keeps the tool from creating the file, which
    // brings up the cannot-create line.
    MakeFolder(JoinPath(folder, "猫.pdb"));
    Put("猫.bmp", BuildBitmap(FixtureFields()));
    CliRun run = Run({"写真 1.bmp", "猫.bmp"});
    EXPECT_EQ(run.out, "○ 写真 1.bmp 終了。\n× 作成できない -> 猫.pdb\n");
    EXPECT_EQ(run.exitStatus, 1);
    Bytes written = ReadFileBytes(JoinPath(folder, "写真 1.pdb"));
    // An assertion that ends the test, because the comparison below reads 32 bytes of the file.
    ASSERT_EQ(written.size(), 25704u);
    // The bytes not listed are zero, so comparing all 32 also checks that the name is filled up
    // with zeros and leaves out the extension.
    const uint8_t name[32] = {0x8E, 0xCA, 0x90, 0x5E, ' ', '1'};  // 写真 1 in code page 932
    EXPECT_EQ(0, memcmp(written.data(), name, 32));
}

// However long an argument, its line keeps its end, so every file gets one
// line of its own. The cannot-open line holds 1,006 bytes of path (1,023 less
// its own 17 in code page 932), so 猫 at bytes 1,004 to 1,006 does not fit,
// and the path shown stops before it.
TEST_F(CommandLine, PrintsOneWholeLineForAnArgumentLongerThanTheLine)
{
    Put("cat.bmp", BuildBitmap(FixtureFields()));
    std::string start(1004, 'a');
    // 1,004 bytes of a, 3 of 猫 in UTF-8, 89 of b and 4 of the extension make 1,100.
    std::string longPath = start + "猫" + std::string(1100 - 1004 - 3 - 4, 'b') + ".bmp";
    ASSERT_EQ(longPath.size(), 1100u);
    CliRun run = Run({longPath, "cat.bmp"});
    // The path has room for 1,006 bytes and 猫 would need 1,007, so the line shows the 1,004 bytes
    // before it and still ends in its line break. The next file's line follows as usual.
    EXPECT_EQ(run.out, "× 開けない -> " + start + "\n○ cat.bmp 終了。\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 1);
}

// Expected on standard output for --help and on standard error for a usage error, so both have to
// begin with the same text.
const char kUsageLine[] =
    "Usage: quorvel [--fit[=crop|pad]] [--square=LEFT,TOP,SIDE] [--background=#RRGGBB] [--dither] [--preview] FILE...\n";

// Every usage error is found before any file is touched: nothing is loaded,
// read or written.
TEST_F(CommandLine, AnswersHelpVersionAndUsageErrors)
{
    // `outStart` and `errStart` are the beginnings of the two outputs, and an empty one means that
    // nothing may be printed there. Among the edge cases, 2147483648 is one more than a signed
    // 32-bit number holds, and --square with --fit=pad is refused in either order.
    struct Row {
        std::vector<std::string> arguments;
        int exitStatus;
        const char* outStart;
        const char* errStart;
    } rows[] = {
        {{}, 2, "", kUsageLine},
        {{"--help"}, 0, kUsageLine, ""},
        {{"--version"}, 0, "quorvel " QUORVEL_VERSION "\n", ""},
        {{"--frobnicate", "a.bmp"}, 2, "", "quorvel: unknown option: --frobnicate\nUsage:"},
        {{"--"}, 2, "", kUsageLine},
        {{"--fit=square", "a.png"}, 2, "", "quorvel: --fit takes crop or pad: --fit=square\nUsage:"},
        {{"--fit=", "a.png"}, 2, "", "quorvel: --fit takes crop or pad: --fit=\nUsage:"},
        {{"--fit", "--background=#12345", "a.png"}, 2, "", "quorvel: --background takes a colour as #RRGGBB"},
        {{"--fit", "--background=#12345G", "a.png"}, 2, "", "quorvel: --background takes a colour as #RRGGBB"},
        {{"--fit", "--background=123456", "a.png"}, 2, "", "quorvel: --background takes a colour as #RRGGBB"},
        {{"--fit", "--background=#1234567", "a.png"}, 2, "", "quorvel: --background takes a colour as #RRGGBB"},
        {{"--fit", "--background", "a.png"}, 2, "", "quorvel: unknown option: --background\n"},
        {{"--background=#123456", "a.bmp"}, 2, "", "quorvel: --background needs --fit: --background=#123456\n"},
        {{"--dither", "--background=#123456", "a.bmp"}, 2, "", "quorvel: --background needs --fit"},
        {{"--fit", "--dither", "--preview"}, 2, "", kUsageLine},
        {{"--square=0,0,100", "a.png"}, 2, "", "quorvel: --square needs --fit=crop: --square=0,0,100\nUsage:"},
        {{"--fit=pad", "--square=0,0,100", "a.png"}, 2, "", "quorvel: --square needs --fit=crop"},
        {{"--square=0,0,100", "--fit=pad", "a.png"}, 2, "", "quorvel: --square needs --fit=crop"},
        {{"--fit", "--square=0,0,0", "a.png"}, 2, "", "quorvel: --square takes LEFT,TOP,SIDE"},
        {{"--fit", "--square=0,0", "a.png"}, 2, "", "quorvel: --square takes LEFT,TOP,SIDE"},
        {{"--fit", "--square=0,0,10,", "a.png"}, 2, "", "quorvel: --square takes LEFT,TOP,SIDE"},
        {{"--fit", "--square=-1,0,10", "a.png"}, 2, "", "quorvel: --square takes LEFT,TOP,SIDE"},
        {{"--fit", "--square=0, 0,10", "a.png"}, 2, "", "quorvel: --square takes LEFT,TOP,SIDE"},
        {{"--fit", "--square=1.5,0,10", "a.png"}, 2, "", "quorvel: --square takes LEFT,TOP,SIDE"},
        {{"--fit", "--square=0,0,2147483648", "a.png"}, 2, "", "quorvel: --square takes LEFT,TOP,SIDE"},
        {{"--fit", "--square=", "a.png"}, 2, "", "quorvel: --square takes LEFT,TOP,SIDE"},
        {{"--fit", "--square", "a.png"}, 2, "", "quorvel: unknown option: --square\n"},
        {{"--Fit", "a.png"}, 2, "", "quorvel: unknown option: --Fit\n"},
    };
    for (const Row& row : rows) {
        CliRun run = Run(row.arguments);
        // Only the first argument names a row in a failure message; rows that share it are told
        // apart by the output printed after it.
        std::string what = row.arguments.empty() ? "(none)" : row.arguments[0];
        EXPECT_EQ(run.exitStatus, row.exitStatus) << what;
        // Compares just the first strlen(outStart) characters. An output shorter than that counts
        // as different, so a cut-off message fails.
        EXPECT_EQ(run.out.compare(0, strlen(row.outStart), row.outStart), 0) << what << ": " << run.out;
        EXPECT_EQ(run.err.compare(0, strlen(row.errStart), row.errStart), 0) << what << ": " << run.err;
        // An empty beginning matches any output, so silence needs a check of its own.
        if (!*row.outStart) {
            EXPECT_EQ(run.out, "") << what;
        }
        if (!*row.errStart) {
            EXPECT_EQ(run.err, "") << what;
        }
    }
    // Holds for all the rows together: none of the runs left a file behind.
    EXPECT_TRUE(SnapshotFolder(folder).empty());
}

TEST_F(CommandLine, HelpNamesEveryOption)
{
    CliRun run = Run({"--help"});
    // Each option is looked for after a line break and two spaces, so it must start its own line
    // of the help and not just be mentioned in the text. The two spaces after the last "--" keep
    // it from matching the start of a longer option such as --fit.
    for (const char* option : {"--fit, --fit=crop", "--fit=pad", "--square=LEFT,TOP,SIDE", "--background=#RRGGBB",
                               "--dither", "--preview",
                               "-h, --help", "--version", "--  "})
        EXPECT_NE(run.out.find(std::string("\n  ") + option), std::string::npos) << option;
    EXPECT_NE(run.out.find("Exit status: 0 if every file converted, 1 if any did not, 2 for a usage error.\n"),
              std::string::npos);
}

#ifdef QUORVEL_FAIL_PIXEL_BUFFER

// The alert goes to standard error in place of a line; the run goes on.
TEST_F(CommandLine, ReportsExhaustedMemoryOnStandardError)
{
    Put("cat.bmp", BuildBitmap(FixtureFields()));
    // The library is loaded through LD_PRELOAD, which env sets for the tool. notes.txt comes
    // second to show that the tool goes on after the alert.
    CliRun run = Run({"cat.bmp", "notes.txt"}, {"LD_PRELOAD=" QUORVEL_FAIL_PIXEL_BUFFER});
    EXPECT_EQ(run.out, "× ビットマップでない -> notes.txt\n");
    EXPECT_EQ(run.err, "quorvel: メモリー不足で処理中断\n");
    EXPECT_EQ(run.exitStatus, 1);
    // The conversion that ran out of memory must not leave an output file behind.
    EXPECT_FALSE(PathExists(JoinPath(folder, "cat.pdb")));
}

#endif

// After "--" a name that starts with a dash is a file.
TEST_F(CommandLine, TakesFilesThatLookLikeOptionsAfterTheMarker)
{
    Put("-x.bmp", BuildBitmap(FixtureFields()));
    // The marker gets no line of its own: the output holds only the one for the file after it.
    CliRun run = Run({"--", "-x.bmp"});
    EXPECT_EQ(run.out, "○ -x.bmp 終了。\n");
    EXPECT_EQ(run.exitStatus, 0);
}

}  // namespace
