// The picture module as the tool finds it: beside the tool in the build
// tree, in ../lib/quorvel/ when installed, and never for the default mode.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "cli_process.h"
#include "test_files.h"

namespace {

class PictureModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder();
        MakeFolder(JoinPath(folder, "bin"));
        tool = JoinPath(JoinPath(folder, "bin"), "quorvel");
        Copy(QUORVEL_CLI, tool);
        WriteFileBytes(JoinPath(folder, "cat.bmp"), BuildBitmap(FixtureFields()));
    }
    void TearDown() override { RemoveTempFolder(folder); }

    static void Copy(const std::string& from, const std::string& to)
    {
        WriteFileBytes(to, ReadFileBytes(from));
        chmod(to.c_str(), 0755);
    }
    CliRun Run(const std::vector<std::string>& arguments)
    {
        CliSetup setup;
        setup.program = tool;
        setup.workingFolder = folder;
        return RunCli(arguments, setup);
    }

    std::string folder, tool;
};

// The exact conversion never needs the module.
TEST_F(PictureModule, TheDefaultModeRunsWithoutIt)
{
    CliRun run = Run({"cat.bmp"});
    EXPECT_EQ(run.out, "○ cat.bmp 終了。\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
}

// A module that cannot be loaded is named with the loader's reason, and no
// file is touched.
TEST_F(PictureModule, SaysWhichModuleCannotBeLoadedAndWhy)
{
    struct Row {
        const char* what;
        std::string besideTool;  // what lies beside the tool, if anything
        std::string named;
        const char* reason;
    } rows[] = {
        {"no module", "", JoinPath(folder, "bin/../lib/quorvel/quorvel-picture.so"), "No such file or directory"},
        {"not a module", "text, not code\n", JoinPath(folder, "bin/quorvel-picture.so"), "file too short"},
    };
    for (const Row& row : rows) {
        std::string beside = JoinPath(JoinPath(folder, "bin"), "quorvel-picture.so");
        if (!row.besideTool.empty()) WriteFileBytes(beside, Bytes(row.besideTool.begin(), row.besideTool.end()));
        CliRun run = Run({"--fit", "--preview", "cat.bmp"});
        EXPECT_EQ(run.out, "") << row.what;
        EXPECT_EQ(run.err.rfind("quorvel: cannot load the picture module " + row.named + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(row.reason), std::string::npos) << row.what << ": " << run.err;
        EXPECT_EQ(run.exitStatus, 1) << row.what;
        EXPECT_FALSE(PathExists(JoinPath(folder, "cat.pdb"))) << row.what;
        remove(beside.c_str());
    }
}

// A module of another build is refused with a word, and never called.
TEST_F(PictureModule, RefusesAModuleOfAnotherBuild)
{
    struct Row {
        const char* what;
        const char* module;
    } rows[] = {
        {"a module from before modules said their interface", QUORVEL_STALE_MODULE_WITHOUT_INTERFACE},
        {"a module of another interface", QUORVEL_STALE_MODULE_OF_ANOTHER_VERSION},
    };
    for (const Row& row : rows) {
        std::string beside = JoinPath(JoinPath(folder, "bin"), "quorvel-picture.so");
        Copy(row.module, beside);
        CliRun run = Run({"--fit", "cat.bmp"});
        EXPECT_EQ(run.out, "") << row.what;
        EXPECT_EQ(run.err, "quorvel: the picture module " + beside +
                               " was not built with this tool; build them together (make native) or install them "
                               "together (make install)\n")
            << row.what;
        EXPECT_EQ(run.exitStatus, 1) << row.what;
        EXPECT_FALSE(PathExists(JoinPath(folder, "cat.pdb"))) << row.what;
        remove(beside.c_str());
    }
}

// Installed: the tool in <prefix>/bin, the module in <prefix>/lib/quorvel.
TEST_F(PictureModule, LoadsTheInstalledModule)
{
    MakeFolder(JoinPath(folder, "lib"));
    MakeFolder(JoinPath(folder, "lib/quorvel"));
    Copy(QUORVEL_PICTURE_MODULE, JoinPath(folder, "lib/quorvel/quorvel-picture.so"));
    CliRun run = Run({"--fit", "cat.bmp"});
    EXPECT_EQ(run.out, "○ cat.bmp 終了。\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
}

}  // namespace
