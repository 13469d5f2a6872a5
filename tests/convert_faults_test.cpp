// Exhausted memory and a database that cannot be written whole.

#include "conversion_fixture.h"
#include "convert.h"
#include "cp932_text.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

TEST_F(ConversionTest, ExhaustedMemoryRaisesTheAlertAndWritesNothing)
{
    std::string path = Put("cat.bmp", BuildBitmap(FixtureFields()));
    FolderSnapshot before = SnapshotFolder(folder);
    for (int allocation : {0, 1}) {  // the pixel buffer, then the row buffer
        SCOPED_TRACE(allocation == 0 ? "pixel buffer" : "row buffer");
        OpenFilesMark open = MarkOpenFiles();
        ClearReports();
        FailAllocationAfter(allocation);
        ConvertBitmapFile(path.c_str());
        FailAllocationAfter(-1);

        EXPECT_TRUE(g_loggedLines.empty());
        ASSERT_EQ(g_alerts.size(), 1u);
        EXPECT_EQ(g_alerts[0].text, Cp932FromUtf8(kOutOfMemory));
        EXPECT_EQ(g_alerts[0].style, 0x00040000u);  // MB_TOPMOST alone: an OK button and no icon
        EXPECT_EQ(SnapshotFolder(folder), before);
        EXPECT_TRUE(NothingLeftOpen(open, path));
    }
    Convert(path);
    EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path)}) << "the next conversion works";
}

#ifndef _WIN32

// A file size limit makes the writes stop part way, as a full disk does.
TEST_F(ConversionTest, AShortWriteIsReportedAndLeavesNoDatabase)
{
    std::string path = Put("cat.bmp", BuildBitmap(FixtureFields()));
    std::string output = PathOf("cat.pdb");
    for (rlim_t limit : {0, 50, 90, 10000}) {  // in each of the four pieces of the database
        SCOPED_TRACE(limit);
        struct rlimit previous;
        getrlimit(RLIMIT_FSIZE, &previous);
        struct rlimit small = previous;
        small.rlim_cur = limit;
        auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        Convert(path);
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kCannotCreate, output)});
        EXPECT_FALSE(PathExists(output));
    }
}

#endif

}  // namespace
