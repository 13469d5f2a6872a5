// The command-line tool over long lists: its memory does not grow with the
// number of files, and memcheck finds no leak and no invalid access.

#include <cstring>

#include "cli_fixture.h"
#include "mixed_batch.h"

namespace {

// The bytes the kernel lays out for a command line: each argument with its
// NUL and a pointer to it.
long CommandLineBytes(const std::vector<std::string>& arguments)
{
    long bytes = long(sizeof(char*)) * long(arguments.size() + 2) + long(strlen(QUORVEL_CLI)) + 1;
    for (const std::string& argument : arguments) bytes += long(argument.size()) + 1;
    return bytes;
}

// The tool keeps nothing from one file to the next, so 10,000 conversions
// of the same eleven kinds of file (each converted again and again, its
// database replaced each time) must need no more memory than ten. The one
// thing that does grow is the command line itself, which the kernel places in
// the tool's memory before it starts (about 15 bytes a file here); it is taken
// out of the comparison and printed with the figures. Only growth is a fault
// here; how the peaks compare otherwise is for make bench to show.
TEST_F(CliFaultTest, PeakMemoryDoesNotGrowFromTenFilesToTenThousand)
{
    MixedBatch batch = MakeMixedBatch(folder, 11);
    std::vector<std::string> ten, tenThousand;
    std::string tenOut, tenThousandOut;
    for (int i = 0; i < 10000; ++i) {
        const size_t kind = i % batch.paths.size();
        if (i < 10) {
            ten.push_back(batch.paths[kind]);
            tenOut += batch.lines[kind];
        }
        tenThousand.push_back(batch.paths[kind]);
        tenThousandOut += batch.lines[kind];
    }

    std::string scratch = MakeTempFolder();
    CliRun small = RunCliMeasured(ten, InFolder(), scratch);
    CliRun large = RunCliMeasured(tenThousand, InFolder(), scratch);
    RemoveTempFolder(scratch);

    ASSERT_EQ(small.problem, "");
    ASSERT_EQ(large.problem, "");
    EXPECT_EQ(small.out, tenOut);
    EXPECT_TRUE(large.out == tenThousandOut) << "the 10,000 lines differ from the expected ones";
    EXPECT_EQ(large.exitStatus, 1);
    ASSERT_GT(small.peakResidentKiB, 0);
    ASSERT_GT(large.peakResidentKiB, 0);
    const long longerListKiB = (CommandLineBytes(tenThousand) - CommandLineBytes(ten)) / 1024;
    const long largeWithoutListKiB = large.peakResidentKiB - longerListKiB;
    printf("peak resident size: %ld KiB for 10 files; %ld KiB for 10,000 files, of which %ld KiB is the longer "
           "command line\n",
           small.peakResidentKiB, large.peakResidentKiB, longerListKiB);
    RecordProperty("peak_kib_10", std::to_string(small.peakResidentKiB));
    RecordProperty("peak_kib_10000", std::to_string(large.peakResidentKiB));
    EXPECT_LE(largeWithoutListKiB * 10, small.peakResidentKiB * 11) << "more than 10 % above the 10-file run";
}

// Every kind of outcome, each path of the conversion, under memcheck; its
// own exit status (99) would replace the tool's 1 on any error or leak.
TEST_F(CliFaultTest, MemcheckFindsNoLeakAndNoInvalidAccessOverAMixedBatch)
{
    MixedBatch batch = MakeMixedBatch(folder, 100);
    std::string log = PathOf("memcheck.log");
    CliSetup setup = InFolder();
    setup.wrapper = {"valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect,possible",
                     "--errors-for-leak-kinds=definite,indirect,possible", "--error-exitcode=99", "--log-file=" + log};

    CliRun run = RunCli(batch.paths, setup);

    ASSERT_EQ(run.problem, "");
    ASSERT_NE(run.exitStatus, 127) << "valgrind is missing: scripts/setup.sh installs it";
    std::string report;
    for (uint8_t byte : ReadFileBytes(log)) report += char(byte);
    EXPECT_EQ(run.exitStatus, 1) << report;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << report;
    std::string expectedOut;
    for (const std::string& line : batch.lines) expectedOut += line;
    EXPECT_EQ(run.out, expectedOut);
    EXPECT_EQ(run.err, "");
}

}  // namespace
