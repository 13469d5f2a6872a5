// The command-line tool (build/…/quorvel) run as a real process for the tests
// of the tool and of its faults: its output, exit status and peak memory,
// optionally through a wrapper command, as an unprivileged user, or held
// between two files.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CliRun {
    int exitStatus = -1;       // 128 + the signal's number when a signal ended it
    std::string out, err;      // standard output and error, as written
    long peakResidentKiB = 0;  // the tool's own peak resident set size (RunCliMeasured only)
    std::string problem;       // why the run could not be made as asked, if it could not
};

struct CliSetup {
    std::string program;                // the tool; QUORVEL_CLI by default
    std::vector<std::string> wrapper;   // a command that runs the tool, such as valgrind and its options
    std::string workingFolder = ".";
    bool asUnprivilegedUser = false;    // run as "nobody" when the tests run as root
    long addressSpaceLimit = 0;         // bytes of address space the tool may have (RLIMIT_AS); 0: no limit
    int ignoredSignal = 0;              // a signal the tool is started ignoring, as nohup starts it; 0: none
};

// Whether an unprivileged run is possible here; if not, why not.
bool CanRunUnprivileged(std::string* why);

CliRun RunCli(const std::vector<std::string>& arguments, const CliSetup& setup);

// RunCli that also reads the tool's peak resident size (VmHWM) as it exits,
// stopped there by ptrace. The kernel's figure for a whole child process
// (wait4's ru_maxrss) would count the copy of the test program it was forked
// from, not the tool. Its output goes through files in `scratchFolder`.
CliRun RunCliMeasured(const std::vector<std::string>& arguments, const CliSetup& setup,
                      const std::string& scratchFolder);

// How RunCliStopped stops the tool from outside, once `bytesRead` of its
// standard output have been read: `signal` sent to it `delayMicroseconds`
// later, or, with no signal, that output closed at once. The output is a
// pipe of one page, so the tool cannot have written far beyond what was read.
struct CliStop {
    int signal = 0;
    size_t bytesRead = 0;
    long delayMicroseconds = 0;
};

CliRun RunCliStopped(const std::vector<std::string>& arguments, const CliSetup& setup, const CliStop& stop);

// Runs the tool with a terminal as its standard output that takes no more
// output, as a terminal nobody reads. The tool prints each line as soon as it
// is done with a file, so it stops right after the first file, inside the
// write of its line. Then `between` runs, the terminal is read again, and the
// tool goes on with the next file as if nothing had happened.
CliRun RunCliHeldAfterFirstLine(const std::vector<std::string>& arguments, const CliSetup& setup,
                                const std::function<void()>& between);
