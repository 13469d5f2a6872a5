// The picture batch's sharing of memory, with a stand-in for the picture
// module whose files ask for memory in steps and may run out of it beside
// others: whatever they ask, the files converted at once never hold more
// than the budget unless one holds all there is, the batch never waits on
// itself, and every file ends as it would alone, its line in order.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "convert.h"
#include "decode.h"
#include "outcome_texts.h"
#include "picture_batch.h"

namespace {

// What a stand-in file does: asks for these blocks one after another, each
// held a moment; with `failsBesideOthers`, a block of it cannot be had while
// another file holds memory, as under an address-space limit. (A file let
// convert alone may have others beside it that wait for their first block,
// holding none.)
struct FileScript {
    std::vector<size_t> blocks;
    bool failsBesideOthers;
    bool failsAlone;  // and not even alone
};

std::vector<FileScript> g_scripts;
size_t g_budget;

std::mutex g_watchLock;
std::vector<size_t> g_holding;  // by file: what its conversion holds now
std::string g_overBudget;       // a moment where files held more than the budget between them

void Hold(int file, size_t bytes)
{
    std::lock_guard<std::mutex> lock(g_watchLock);
    g_holding[file] += bytes;
    size_t total = 0;
    int holders = 0;
    for (size_t held : g_holding) {
        total += held;
        holders += held > 0;
    }
    if (total > g_budget && holders > 1 && g_overBudget.empty())
        g_overBudget = std::to_string(holders) + " files held " + std::to_string(total);
}

void ConvertStandIn(const char* path, const PictureOptions*, PreviewFailureFunction)
{
    int file = atoi(path);
    const FileScript& script = g_scripts[file];
    bool converted = true;
    for (size_t block : script.blocks) {
        if (!AwaitMemory(block)) {
            converted = false;
            break;
        }
        bool besideOthers = false;
        {
            std::lock_guard<std::mutex> lock(g_watchLock);
            for (size_t other = 0; other < g_holding.size(); ++other)
                besideOthers = besideOthers || (int(other) != file && g_holding[other] > 0);
        }
        if (script.failsAlone || (script.failsBesideOthers && besideOthers)) {
            converted = false;
            break;
        }
        Hold(file, block);
        usleep(300);
    }
    {
        std::lock_guard<std::mutex> lock(g_watchLock);
        g_holding[file] = 0;
    }
    if (converted)
        AppendLog(("done " + std::to_string(file) + "\n").c_str());
    else
        ShowAlert(kAlertOutOfMemory, kAlertTopmost);
}

// Standard output and error of the batch, through files.
struct Printed {
    std::string out, err;
    bool allConverted;
};

std::string ReadAll(FILE* file)
{
    std::string text;
    rewind(file);
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
    return text;
}

Printed RunBatch(const std::vector<FileScript>& scripts, size_t budget)
{
    g_scripts = scripts;
    g_budget = budget;
    g_holding.assign(scripts.size(), 0);
    g_overBudget.clear();
    std::vector<std::string> names;
    for (size_t i = 0; i < scripts.size(); ++i) names.push_back(std::to_string(i));
    std::vector<char*> paths;
    for (std::string& name : names) paths.push_back(&name[0]);

    FILE* out = tmpfile();
    FILE* err = tmpfile();
    fflush(stdout);
    fflush(stderr);
    int savedOut = dup(1), savedErr = dup(2);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    PictureOptions options{kFitCrop, {0xFF, 0xFF, 0xFF}, false, false, kCentredSquare};
    bool allConverted = ConvertPictureBatchWithin(ConvertStandIn, paths.data(), int(paths.size()), options, budget);
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    Printed printed{ReadAll(out), ReadAll(err), allConverted};
    fclose(out);
    fclose(err);
    return printed;
}

std::string DoneLines(size_t count)
{
    std::string lines;
    for (size_t i = 0; i < count; ++i) lines += "done " + std::to_string(i) + "\n";
    return lines;
}

const size_t kBudget = 1000;

struct MemoryRow {
    const char* what;
    std::vector<FileScript> scripts;
};

void PrintTo(const MemoryRow& row, std::ostream* out) { *out << row.what; }

std::vector<FileScript> Files(int count, FileScript script)
{
    return std::vector<FileScript>(size_t(count), script);
}

std::vector<FileScript> EarliestAsksMoreThanTheBudget()
{
    std::vector<FileScript> scripts = Files(12, FileScript{{200, 200, 200}, false, false});
    scripts[0] = FileScript{{100, 1500}, false, false};
    scripts[5] = FileScript{{100, 100, 1200}, false, false};
    return scripts;
}

std::vector<FileScript> SomeFailBesideOthers()
{
    std::vector<FileScript> scripts = Files(12, FileScript{{50, 50}, false, false});
    for (int i : {1, 4, 5, 11}) scripts[size_t(i)].failsBesideOthers = true;
    return scripts;
}

const MemoryRow kMemoryRows[] = {
    {"files that together ask for many times the budget", Files(16, FileScript{{150, 150, 150}, false, false})},
    {"files that each ask for the whole budget in one block", Files(8, FileScript{{10, kBudget}, false, false})},
    {"earliest files that ask for more than the budget", EarliestAsksMoreThanTheBudget()},
    {"files that run out of memory beside others", SomeFailBesideOthers()},
};

class BatchMemory : public ::testing::TestWithParam<MemoryRow> {};

TEST_P(BatchMemory, StaysWithinTheBudgetAndConvertsEveryFile)
{
    const MemoryRow& row = GetParam();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Printed printed = RunBatch(row.scripts, kBudget);
        EXPECT_EQ(printed.out, DoneLines(row.scripts.size()));
        EXPECT_EQ(printed.err, "") << "a memory alert of a file that converted alone after all";
        EXPECT_TRUE(printed.allConverted);
        EXPECT_EQ(g_overBudget, "");
    }
}

INSTANTIATE_TEST_SUITE_P(PictureBatch, BatchMemory, ::testing::ValuesIn(kMemoryRows));

// A file that lacks memory even alone gets the alert, once, in its place.
TEST(PictureBatch, AFileThatLacksMemoryAloneGetsTheAlertInItsPlace)
{
    std::vector<FileScript> scripts = Files(6, FileScript{{100}, false, false});
    scripts[2].failsAlone = true;
    Printed printed = RunBatch(scripts, kBudget);
    EXPECT_EQ(printed.out, "done 0\ndone 1\ndone 3\ndone 4\ndone 5\n");
    EXPECT_EQ(printed.err, std::string("quorvel: ") + kAlertOutOfMemory + "\n");
    EXPECT_FALSE(printed.allConverted);
}

}  // namespace

// The conversion's ways out, as the tool has them (cli/main.cpp), without the
// code page: the stand-in's lines are ASCII.
void AppendLog(const char* text) { fputs(text, LineStream()); }

void ShowAlert(const char* text, unsigned)
{
    fflush(LineStream());
    fprintf(MessageStream(), "quorvel: %s\n", text);
    NoteOutOfMemory();
}
