// time_jobs ROUNDS JOBFILE: times the jobs of JOBFILE against each other.
// A job is a list of runs, started one after another; a run is a program or
// a pipeline. The job file holds, one a line:
//   job LABEL
//   run PROGRAM ARGUMENT... [| PROGRAM ARGUMENT...]... [> OUTPUT]
// (words are separated by spaces; no quoting). Every round runs each job once,
// in the file's order in even rounds and in the reverse order in odd ones, so
// that a slow spell of the machine or a warm cache does not favour one job.
// One round at the start warms the caches and is not counted. For each job it
// prints one line, tab-separated:
//   LABEL  RUNS  ROUNDS  MEDIAN_SECONDS  MIN_SECONDS  MAX_RSS_KIB  FAILED_RUNS
// with the median and the fastest round's time for the whole job, the largest
// peak resident size of any of its processes, and the number of runs, over
// all counted rounds, that did not exit with status 0.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "spawn_run.h"

namespace {

struct Job {
    std::string label;
    std::vector<BenchRun> runs;
    std::vector<double> roundSeconds;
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
    while (std::getline(file, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 4, "job ") == 0) {
            jobs->emplace_back();
            jobs->back().label = line.substr(4);
            continue;
        }
        BenchRun run;
        if (line.compare(0, 4, "run ") != 0 || jobs->empty() || !ParseRun(line, &run)) {
            fprintf(stderr, "time_jobs: %s:%d: not a job or run line\n", path, lineNumber);
            return false;
        }
        jobs->back().runs.push_back(run);
    }
    return !jobs->empty();
}

void RunJob(Job* job, bool counted)
{
    double seconds = 0;
    for (const BenchRun& run : job->runs) {
        RunResult result = SpawnRun(run);
        seconds += result.seconds;
        if (!counted) continue;
        job->maxRssKib = std::max(job->maxRssKib, result.maxRssKib);
        if (!result.succeeded) ++job->failedRuns;
    }
    if (counted) job->roundSeconds.push_back(seconds);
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

    for (int round = 0; round <= rounds; ++round) {
        bool counted = round > 0;
        if (round % 2 == 0)
            for (Job& job : jobs) RunJob(&job, counted);
        else
            for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) RunJob(&*job, counted);
    }
    for (const Job& job : jobs) {
        printf("%s\t%zu\t%d\t%.9f\t%.9f\t%ld\t%ld\n", job.label.c_str(), job.runs.size(), rounds,
               Median(job.roundSeconds), *std::min_element(job.roundSeconds.begin(), job.roundSeconds.end()),
               job.maxRssKib, job.failedRuns);
    }
    return 0;
}
