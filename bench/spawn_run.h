// Starting one benchmark run: a program or a pipeline of programs, waited for
// to the end, with its wall time and its largest resident size.
#pragma once

#include <string>
#include <vector>

struct BenchRun {
    std::vector<std::vector<std::string>> stages;  // argv of each program, joined by pipes
    std::string outputPath;                        // the last stage's standard output; empty: /dev/null
    std::vector<std::string> before;               // a program run, not timed, before each run; may be empty
};

struct RunResult {
    double seconds;     // from the first start to the last exit
    double cpuSeconds;  // user and system time of all the run's processes
    long maxRssKib;     // the largest peak resident size among the run's processes
    bool succeeded;     // every process ran and exited with status 0
};

// Runs it in the current folder; standard input and error are /dev/null.
RunResult SpawnRun(const BenchRun& run);
