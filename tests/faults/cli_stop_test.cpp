// Runs of the command-line tool stopped from outside at random moments, many
// times over, in folders holding the outputs of an earlier run: by SIGTERM,
// SIGINT, SIGHUP, SIGKILL, or by the reader of its standard output going
// away. Every output is then the file it was before the run (or absent, if it
// was), or the whole new one; no temporary file is left, but after SIGKILL;
// and the exit status is 1. A signal the tool was started ignoring stops
// nothing.

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>

#include "cli_fixture.h"

namespace {

struct StopRow {
    const char* what;
    int signal;  // none: standard output is closed
    bool ignoredAtStart;
};

void PrintTo(const StopRow& row, std::ostream* out) { *out << row.what; }

const StopRow kStopRows[] = {
    {"SIGTERM", SIGTERM, false},
    {"SIGINT", SIGINT, false},
    {"SIGHUP", SIGHUP, false},
    {"SIGKILL", SIGKILL, false},
    {"a closed standard output", 0, false},
    {"SIGHUP, started ignored as under nohup", SIGHUP, true},
};

struct Mode {
    const char* what;
    std::vector<std::string> options;
    int files;
};

// Names long enough that a hundred lines fill more than two pages, the
// pipe's and the C library's buffer, so that a closed output is always met
// before the run ends.
std::string InputName(int file)
{
    return std::string(90, 'n') + "-" + std::to_string(1000 + file) + ".bmp";
}

// Two sets of inputs with other colours, so that a new output differs from
// the old one. With a picture option every other file is a small bitmap that
// goes through the decoders and the fitting rather than the exact conversion.
Bytes Input(int file, int set, bool anyPicture)
{
    BitmapFields fields = FixtureFields();
    if (set == 1)
        for (size_t i = 0; i < fields.palette.size(); ++i)
            if (i % 4 != 3) fields.palette[i] = uint8_t(255 - fields.palette[i]);
    if (anyPicture && file % 2 == 1) {
        fields.width = 40;
        fields.height = 30;
        fields.pixelData.resize(40 * 30);
        for (size_t i = 0; i < fields.pixelData.size(); ++i) fields.pixelData[i] = uint8_t(i * 7 + file);
    }
    return BuildBitmap(fields);
}

struct Batch {
    const Mode* mode = nullptr;
    std::vector<std::string> names;
    FolderState outputs[2];  // each set's outputs from a whole run, by name
    std::string lines[2];
};

// The longest wait after the chosen point of the lines, and a bit more than
// the rest of a run takes here.
const long kLongestDelay = 10000;

bool IsInput(const Batch& batch, const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0 &&
           std::find(batch.names.begin(), batch.names.end(), name) != batch.names.end();
}

void PutInputs(const std::string& folder, const Batch& batch, int set, bool anyPicture)
{
    for (size_t i = 0; i < batch.names.size(); ++i) WriteFileBytes(folder + "/" + batch.names[i], Input(int(i), set, anyPicture));
}

std::vector<std::string> Arguments(const Mode& mode, const Batch& batch)
{
    std::vector<std::string> arguments = mode.options;
    arguments.insert(arguments.end(), batch.names.begin(), batch.names.end());
    return arguments;
}

// What a whole run of each set makes, in a folder of its own.
Batch MakeBatch(const Mode& mode)
{
    Batch batch;
    batch.mode = &mode;
    for (int i = 0; i < mode.files; ++i) batch.names.push_back(InputName(i));
    for (int set = 0; set < 2; ++set) {
        std::string folder = MakeTempFolder();
        PutInputs(folder, batch, set, !mode.options.empty());
        CliSetup setup;
        setup.workingFolder = folder;
        CliRun run = RunCli(Arguments(mode, batch), setup);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        batch.lines[set] = run.out;
        for (const auto& [name, entry] : ReadFolderState(folder))
            if (!IsInput(batch, name)) batch.outputs[set][name] = entry;
        RemoveTempFolder(folder);
    }
    EXPECT_EQ(batch.outputs[0].size(), batch.names.size() * (mode.options.empty() ? 1 : 2));
    return batch;
}

const Mode kModes[] = {
    {"default mode", {}, 100},
    {"picture options", {"--fit", "--preview"}, 100},
};

class StoppedRuns : public CliFaultTest, public ::testing::WithParamInterface<StopRow> {
protected:
    // Made once for all the rows.
    static void SetUpTestSuite()
    {
        for (const Mode& mode : kModes) s_batches.push_back(MakeBatch(mode));
    }
    static void TearDownTestSuite() { s_batches.clear(); }
    static std::vector<Batch> s_batches;
};

std::vector<Batch> StoppedRuns::s_batches;

TEST_P(StoppedRuns, LeaveEachOutputAsItWasOrWholeAndNoTemporaryFile)
{
    const StopRow& row = GetParam();
    std::mt19937 random(19);
    for (const Batch& batch : s_batches) {
        const Mode& mode = *batch.mode;
        SCOPED_TRACE(mode.what);
        ASSERT_GT(batch.lines[0].size(), 9000u) << "the lines must fill more than two pages";

        // The outputs of an earlier run, a third of them since removed.
        PutInputs(folder, batch, 0, !mode.options.empty());
        ASSERT_EQ(RunCli(Arguments(mode, batch), InFolder()).exitStatus, 0);
        int removed = 0;
        for (const auto& output : batch.outputs[0])
            if (removed++ % 3 == 0) remove(PathOf(output.first).c_str());

        bool stoppedBetweenOldAndNew = false;
        for (int round = 0; round < 10; ++round) {
            const int set = (round + 1) % 2;
            PutInputs(folder, batch, set, !mode.options.empty());
            FolderState before = ReadFolderState(folder);
            CliStop stop;
            stop.signal = row.signal;
            // Before the first line or after some, and then at once or a
            // little later: from the start to the last files.
            stop.bytesRead = std::uniform_int_distribution<size_t>(0, batch.lines[set].size() - 9000)(random);
            stop.delayMicroseconds = std::uniform_int_distribution<long>(0, kLongestDelay)(random);
            SCOPED_TRACE("round " + std::to_string(round) + ", stopped " + std::to_string(stop.delayMicroseconds) +
                         " µs after " + std::to_string(stop.bytesRead) + " bytes of its lines");

            CliSetup setup = InFolder();
            if (row.ignoredAtStart) setup.ignoredSignal = row.signal;
            CliRun run = RunCliStopped(Arguments(mode, batch), setup, stop);

            ASSERT_EQ(run.problem, "");
            FolderState after = ReadFolderState(folder);
            int kept = 0, made = 0, whole = 0;  // old and not new, new and not old, new
            for (const auto& [name, wholeNew] : batch.outputs[set]) {
                auto found = after.find(name), was = before.find(name);
                if (found == after.end()) {
                    EXPECT_TRUE(was == before.end()) << name << " was removed";
                    continue;
                }
                bool isOld = was != before.end() && found->second == was->second;
                bool isNew = found->second == wholeNew;
                EXPECT_TRUE(isOld || isNew) << name << " is neither the file it was nor the whole new one";
                kept += isOld && !isNew;
                made += isNew && !isOld;
                whole += isNew;
            }
            stoppedBetweenOldAndNew = stoppedBetweenOldAndNew || (kept > 0 && made > 0);
            for (const auto& [name, entry] : after) {
                if (IsInput(batch, name) || batch.outputs[set].count(name)) continue;
                bool temporary = name[0] == '.' && name.find(".quorvel-") != std::string::npos;
                EXPECT_TRUE(temporary && row.signal == SIGKILL) << "left: " << name;
                remove(PathOf(name).c_str());
            }

            EXPECT_TRUE(run.exitStatus == 0 || !row.ignoredAtStart) << "stopped by an ignored signal";
            if (run.exitStatus == 0) {
                EXPECT_EQ(whole, int(batch.outputs[set].size())) << "a whole run made every output";
                EXPECT_TRUE(run.out == batch.lines[set]);
                EXPECT_NE(row.signal, 0) << "the tool cannot finish once its output is closed";
            } else if (row.signal != SIGKILL && run.exitStatus == 128 + row.signal) {
                // Stopped while it started, before it took the signal: it
                // had made nothing yet.
                EXPECT_TRUE(after == before) << DescribeChanges(before, after);
                EXPECT_EQ(run.out, "");
            } else {
                EXPECT_EQ(run.exitStatus, row.signal == SIGKILL ? 128 + SIGKILL : 1);
                EXPECT_EQ(batch.lines[set].rfind(run.out, 0), 0u) << "what was printed begins the whole run's lines";
            }
            EXPECT_EQ(run.err, "");
        }
        EXPECT_TRUE(stoppedBetweenOldAndNew || row.ignoredAtStart) << "no run was stopped while it replaced the outputs";
        RemoveTempFolder(folder);
        MakeFolder(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, StoppedRuns, ::testing::ValuesIn(kStopRows));

}  // namespace
