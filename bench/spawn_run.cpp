/*
 * Runs one pipeline and measures it. SpawnRun opens the final output, starts the stages from first
 * to last with a pipe between neighbours, then waits for each child and folds its exit status and
 * resource usage into the result. A failed start or a non-zero exit clears succeeded, but the
 * children already started are still waited for, so none is left as a zombie.
 */
#include "spawn_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// posix_spawn starts a child without copying the parent's memory, so the
// runner's own size does not show in the times.
pid_t SpawnStage(const std::vector<std::string>& stage, int input, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made on descriptors 0 and 1 lose close-on-exec, so they survive into the program
    // while the originals close.
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    for (const std::string& argument : stage) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

RunResult SpawnRun(const BenchRun& run)
{
    RunResult result = {0, 0, 0, true};
    double start = Now();
    int finalOutput = run.outputPath.empty()
                          ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                          : open(run.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (finalOutput < 0) {
        result.succeeded = false;
        return result;
    }

    std::vector<pid_t> children;
    int input = -1;
    for (size_t i = 0; i < run.stages.size(); ++i) {
        bool last = i + 1 == run.stages.size();
        int pipeEnds[2] = {-1, -1};
        // Without O_CLOEXEC the writing stage would inherit its own pipe's read end, and would not
        // get SIGPIPE when its reader quits early.
        if (!last && pipe2(pipeEnds, O_CLOEXEC) != 0) {
            result.succeeded = false;
            break;
        }
        pid_t pid = SpawnStage(run.stages[i], input, last ? finalOutput : pipeEnds[1]);
        if (pid < 0) result.succeeded = false;
        else children.push_back(pid);
        if (input >= 0) close(input);
        // The parent must drop its write end, or the next stage would never see end of file and
        // the waits below would hang.
        if (!last) close(pipeEnds[1]);
        input = last ? -1 : pipeEnds[0];
    }
    if (input >= 0) close(input);
    close(finalOutput);

    // Waiting starts only after the last spawn: a stage that fills its pipe blocks until its
    // reader runs.
    for (pid_t child : children) {
        int status = 0;
        rusage usage = {};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            result.succeeded = false;
        if (usage.ru_maxrss > result.maxRssKib) result.maxRssKib = usage.ru_maxrss;
        result.cpuSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
    result.seconds = Now() - start;
    return result;
}
