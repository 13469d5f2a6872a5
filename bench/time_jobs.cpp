// time_jobs ROUNDS JOBFILE: times the jobs of JOBFILE against each other.
// A job is a list of runs, started one after another; a run is a program or
// a pipeline. The job file holds, one a line:
//   job LABEL
//   before PROGRAM ARGUMENT...
//   run PROGRAM ARGUMENT... [| PROGRAM ARGUMENT...]... [> OUTPUT]
// (words are separated by spaces; no quoting). A "before" line applies to the
// run lines after it in its job: its program runs, not timed, before each of
// them (to remove the outputs of the round before, say). Every round runs each job once,
// interleaved run by run: the first run of every job, then the second run of
// every job, and so on, the jobs in the file's order and in the reverse order
// by turns, so that a slow spell of the machine (others share it) or a warm
// cache does not favour one job. One round at the start warms the caches and
// is not counted. For each job it prints one line, tab-separated:
//   LABEL  RUNS  ROUNDS  MEDIAN_SECONDS  MIN_SECONDS  MAX_RSS_KIB  FAILED_RUNS
//   MEDIAN_CPU_SECONDS
// with the median and the fastest round's wall time for the whole job, the
// largest peak resident size of any of its processes, the number of runs,
// over all counted rounds, that did not exit with status 0, and the median of
// the rounds' processor time (user and system) of the job's processes. On a
// machine that others load, a process waits for a processor now and then;
// its processor time leaves those waits out (and with them any wait for the
// disk), so it is the steadier figure of the two.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "spawn_run.h"

namespace {

struct Job {
    std::string label;
    std::vector<BenchRun> runs;
    std::vector<double> roundSeconds;
    std::vector<double> roundCpuSeconds;
    long maxRssKib = 0;
    long failedRuns = 0;
};

bool ParseRun(const std::string& line, BenchRun* run)
{
    std::istringstream words(line);
    std::string word;
    words >> word;  // "run"
    run->stages.emplace_back();
    while (words >> word) {
        if (word == "|") {
            run->stages.emplace_back();
        } else if (word == ">") {
            if (!(words >> run->outputPath)) return false;
        } else {
            run->stages.back().push_back(word);
        }
    }
    for (const auto& stage : run->stages)
        if (stage.empty()) return false;
    return true;
}

bool ReadJobs(const char* path, std::vector<Job>* jobs)
{
    std::ifstream file(path);
    if (!file) {
        fprintf(stderr, "time_jobs: cannot read %s\n", path);
        return false;
    }
    std::string line;
    int lineNumber = 0;
    std::vector<std::string> before;
    while (std::getline(file, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 4, "job ") == 0) {
            jobs->emplace_back();
            jobs->back().label = line.substr(4);
            before.clear();
            continue;
        }
        if (line.compare(0, 7, "before ") == 0) {
            std::istringstream words(line.substr(7));
            before.clear();
            for (std::string word; words >> word;) before.push_back(word);
            continue;
        }
        BenchRun run;
        if (line.compare(0, 4, "run ") != 0 || jobs->empty() || !ParseRun(line, &run)) {
            fprintf(stderr, "time_jobs: %s:%d: not a job, before or run line\n", path, lineNumber);
            return false;
        }
        run.before = before;
        jobs->back().runs.push_back(run);
    }
    return !jobs->empty();
}

// One round: run r of every job before run r + 1 of any.
void RunRound(std::vector<Job>* jobs, int round)
{
    bool counted = round > 0;
    std::vector<double> seconds(jobs->size(), 0.0), cpuSeconds(jobs->size(), 0.0);
    size_t longest = 0;
    for (const Job& job : *jobs) longest = std::max(longest, job.runs.size());
    for (size_t r = 0; r < longest; ++r) {
        bool reversed = (round + r) % 2 == 1;
        for (size_t n = 0; n < jobs->size(); ++n) {
            size_t j = reversed ? jobs->size() - 1 - n : n;
            Job& job = (*jobs)[j];
            if (r >= job.runs.size()) continue;
            // Outputs are replaced round after round. Without this, a run
            // would wait, when it truncates a file, for the disk to finish
            // writing what the run before wrote to it: a wait that neither a
            // first conversion nor one of files written long ago has.
            const BenchRun& run = job.runs[r];
            if (!run.before.empty()) {
                BenchRun preparation;
                preparation.stages.push_back(run.before);
                SpawnRun(preparation);
            }
            sync();
            RunResult result = SpawnRun(run);
            seconds[j] += result.seconds;
            cpuSeconds[j] += result.cpuSeconds;
            if (!counted) continue;
            job.maxRssKib = std::max(job.maxRssKib, result.maxRssKib);
            if (!result.succeeded) ++job.failedRuns;
        }
    }
    if (counted)
        for (size_t j = 0; j < jobs->size(); ++j) {
            (*jobs)[j].roundSeconds.push_back(seconds[j]);
            (*jobs)[j].roundCpuSeconds.push_back(cpuSeconds[j]);
        }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc == 3 ? atoi(argv[1]) : 0;
    if (rounds < 1) {
        fputs("usage: time_jobs ROUNDS JOBFILE\n", stderr);
        return 2;
    }
    std::vector<Job> jobs;
    if (!ReadJobs(argv[2], &jobs)) return 2;

    for (int round = 0; round <= rounds; ++round) RunRound(&jobs, round);
    for (const Job& job : jobs) {
        printf("%s\t%zu\t%d\t%.9f\t%.9f\t%ld\t%ld\t%.9f\n", job.label.c_str(), job.runs.size(), rounds,
               Median(job.roundSeconds), *std::min_element(job.roundSeconds.begin(), job.roundSeconds.end()),
               job.maxRssKib, job.failedRuns, Median(job.roundCpuSeconds));
    }
    return 0;
}
