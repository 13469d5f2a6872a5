/*
 * Runs a command as a child process and collects its standard output, standard error and exit
 * status in a CliRun. The public runners share one path: they prepare descriptors for the two
 * outputs, hand them to Start, which forks and executes the command, then take in the output and
 * reap the child. They differ in where the output goes and in what happens to the child while it
 * runs. The parent has to close its own writing end of a pipe before reading to the end, because a
 * pipe ends only when its last writer is gone. When a run cannot be started, `problem` says why
 * and the exit status stays -1.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Account {
    uid_t user;
    gid_t group;
};

// The ids are copied out at once, since getpwnam returns storage that a later lookup may
// overwrite. Start calls this before its fork, as a user lookup is not async-signal-safe.
bool FindUnprivilegedAccount(Account* account)
{
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return false;
    account->user = nobody->pw_uid;
    account->group = nobody->pw_gid;
    return true;
}

// The wrapper's words come first, so a wrapper of {"env", "A=1"} and the argument "x.bmp" give:
// env A=1 <tool> x.bmp. With no wrapper the tool itself is the first word.
std::vector<std::string> CommandLine(const std::vector<std::string>& arguments, const CliSetup& setup)
{
    std::vector<std::string> command = setup.wrapper;
    command.push_back(setup.program.empty() ? QUORVEL_CLI : setup.program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Starts the command with the given standard output and error. Everything the
// child does between fork and exec is async-signal-safe.
pid_t Start(const std::vector<std::string>& command, const CliSetup& setup, int outFd, int errFd, std::string* problem,
            bool traced = false)
{
    // Built before the fork because it allocates memory. The pointers lead into the strings of
    // `command`, which therefore must stay unchanged until the exec; execvp does not write to
    // them.
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    Account account{0, 0};
    // Only root can change to another user. For a caller who is not root the request is already
    // met, and the child starts as that caller.
    bool dropPrivileges = setup.asUnprivilegedUser && geteuid() == 0;
    if (dropPrivileges && !FindUnprivilegedAccount(&account)) {
        *problem = "there is no user named nobody";
        return -1;
    }
    // A signal to be ignored is held back until the child ignores it, so that
    // one sent right after the start does not end the child before it can.
    sigset_t held, previous;
    sigemptyset(&held);
    if (setup.ignoredSignal != 0) sigaddset(&held, setup.ignoredSignal);
    // With no signal to ignore the set is empty, and this only saves the present mask in
    // `previous`.
    sigprocmask(SIG_BLOCK, &held, &previous);
    pid_t child = fork();
    // The parent, or the caller after a failed fork, gets its mask back here. The child must not
    // yet: it first has to ignore the signal.
    if (child != 0) sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0) {
        *problem = std::string("fork: ") + strerror(errno);
        return -1;
    }
    if (child == 0) {
        // Ignoring a signal also discards one that is already pending, so the mask can be lifted
        // on the next line. Both the ignoring and the mask survive the exec, which is why the mask
        // has to be put back before it.
        if (setup.ignoredSignal != 0) signal(setup.ignoredSignal, SIG_IGN);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        // The copies made by dup2 do not carry close-on-exec, so 1 and 2 stay open in the tool
        // while the descriptors they came from close at the exec. Exit status 126 marks a failed
        // step of this preparation.
        if (dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(126);
        // Done before the change of user, so the folder is entered with the rights of the tests,
        // not those of the unprivileged account.
        if (chdir(setup.workingFolder.c_str()) != 0) _exit(126);
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (dropPrivileges && (setgroups(0, nullptr) != 0 || setgid(account.group) != 0 || setuid(account.user) != 0))
            _exit(126);
        // Makes the exec below stop the child with SIGTRAP, the first stop that FinishTraced waits
        // for.
        if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        struct rlimit limit = {rlim_t(setup.addressSpaceLimit), rlim_t(setup.addressSpaceLimit)};
        // The limit carries over the exec, so it also holds for a wrapper and for what the wrapper
        // starts.
        if (setup.addressSpaceLimit > 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        // A first word without a slash, such as "env", is looked up in PATH. A relative path with
        // a slash is taken from the working folder, since chdir has already run. execvp returns
        // only on failure, and _exit then leaves without flushing output buffers copied from the
        // test program.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Waits for the child and reaps it, going back to the wait when a signal interrupts it. Callers
// that use pipes read them to their end first, as a child blocked on a full pipe would never exit.
void Finish(pid_t child, CliRun* run)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that exits with 2 gives 2; one killed by SIGKILL, signal 9, gives 128 + 9 = 137.
    run->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads the VmHWM line of the process's status file. The result is -1 if the file cannot be opened
// or has no such line, and the process must still have its memory when this is called.
long PeakResidentKiB(pid_t process)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(process));
    FILE* file = fopen(path, "r");
    if (!file) return -1;
    long peak = -1;
    char line[256];
    while (fgets(line, sizeof line, file))
        if (sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
    fclose(file);
    return peak;
}

// Lets the traced child run to its end; reads its peak memory when it stops
// on its way out.
void FinishTraced(pid_t child, CliRun* run)
{
    // The usual course is three waits: the stop after the exec, where the options are set; the
    // stop at the exit, where the memory is read; and the end itself, which gives the status.
    // Other signals add stops in between.
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, 0) < 0) {
            if (errno == EINTR) continue;
            run->problem = "lost the tool";
            return;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            run->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return;
        }
        int signal = WSTOPSIG(status);
        // An event stop keeps its event number above the low 16 bits and shows SIGTRAP as its
        // signal; a plain stop has 0 there. So the event has to be tested before the signal.
        int event = status >> 16;
        if (event == PTRACE_EVENT_EXIT) {
            // At this stop the process is on its way out but its memory has not been released, so
            // the peak is final and can still be read.
            run->peakResidentKiB = PeakResidentKiB(child);
            signal = 0;
        } else if (signal == SIGTRAP) {  // the stop right after exec
            // Options can be set only while the child is stopped. The first asks for the stop at
            // the exit; the second has the kernel kill the child if the test program dies.
            ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
            signal = 0;
        }
        // A signal meant for the tool is passed on here, or the tracing would swallow it. Zero
        // delivers none, as for the two stops that belong to the tracing itself.
        ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
}

// Reads both pipes to their end, so that neither fills up and blocks the child.
void ReadBoth(int outFd, int errFd, CliRun* run)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&run->out, &run->err};
    int open = 2;
    while (open > 0) {
        // poll skips an entry whose descriptor is negative, so a pipe that has ended is left out
        // just by setting it to -1. The caller still closes the real descriptors.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up may come without POLLIN. It has to lead to a read as well, since the read
            // that returns 0 is what counts the pipe as ended.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char block[65536];
            ssize_t n = read(fds[i].fd, block, sizeof block);
            if (n > 0) {
                sinks[i]->append(block, n);
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// Ends at the end of the file or at any error other than an interruption. A terminal whose other
// side is closed reports that as an error, so this serves for it too.
void ReadToEnd(int fd, std::string* sink)
{
    char block[65536];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) sink->append(block, n);
}

// True once the child waits inside write(1, …): /proc/PID/syscall starts
// with the number of the call it is blocked in, then its first argument.
bool BlockedWritingItsOutput(pid_t child)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(child));
    FILE* file = fopen(path, "r");
    if (!file) return false;
    long number = -1;
    unsigned long firstArgument = 0;
    // For a process that is not blocked the file holds the word "running", which matches no
    // number, so `fields` is not 2 and the answer is false.
    int fields = fscanf(file, "%ld %lx", &number, &firstArgument);
    fclose(file);
    return fields == 2 && number == SYS_write && firstArgument == 1;
}

// Without raw mode the terminal would turn "\n" into "\r\n" on output and would edit and echo what
// passes through it.
bool MakeRaw(int fd)
{
    termios settings;
    if (tcgetattr(fd, &settings) != 0) return false;
    cfmakeraw(&settings);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

bool CanRunUnprivileged(std::string* why)
{
    if (geteuid() != 0) return true;  // already unprivileged
    // The same lookup that Start makes, so a run is not refused there for want of the account
    // after this has said yes.
    Account account;
    if (!FindUnprivilegedAccount(&account)) {
        *why = "running as root, and there is no user named nobody to drop to";
        return false;
    }
    return true;
}

CliRun RunCli(const std::vector<std::string>& arguments, const CliSetup& setup)
{
    CliRun run;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        run.problem = "pipe failed";
        return run;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        run.problem = "pipe failed";
        return run;
    }
    pid_t child = Start(CommandLine(arguments, setup), setup, outPipe[1], errPipe[1], &run.problem);
    // Closed even when the start failed. If they stayed open after a good start, ReadBoth would
    // wait for ever for an end that this process itself holds back.
    close(outPipe[1]);
    close(errPipe[1]);
    if (child > 0) {
        ReadBoth(outPipe[0], errPipe[0], &run);
        Finish(child, &run);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    return run;
}

CliRun RunCliMeasured(const std::vector<std::string>& arguments, const CliSetup& setup, const std::string& scratchFolder)
{
    CliRun run;
    std::string outPath = scratchFolder + "/stdout", errPath = scratchFolder + "/stderr";
    // Files and not pipes, because FinishTraced waits without reading and a full pipe would block
    // the tool. They are opened here with the rights of the tests, so the tool can write to them
    // even as another user.
    int outFd = open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int errFd = open(errPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFd < 0 || errFd < 0) {
        run.problem = "cannot make the output files";
    } else {
        pid_t child = Start(CommandLine(arguments, setup), setup, outFd, errFd, &run.problem, true);
        if (child > 0) FinishTraced(child, &run);
        // The tool wrote through copies of these descriptors, which share one file position, so it
        // now stands at the end of the output.
        lseek(outFd, 0, SEEK_SET);
        lseek(errFd, 0, SEEK_SET);
        ReadToEnd(outFd, &run.out);
        ReadToEnd(errFd, &run.err);
    }
    for (int fd : {outFd, errFd})
        if (fd >= 0) close(fd);
    return run;
}

CliRun RunCliStopped(const std::vector<std::string>& arguments, const CliSetup& setup, const CliStop& stop)
{
    CliRun run;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        run.problem = "pipe failed";
        return run;
    }
    // If the pipe cannot be made this small, the tool is not started, as the point of the stop
    // would then mean little.
    if (fcntl(outPipe[1], F_SETPIPE_SZ, 4096) < 0) run.problem = "cannot make the pipe one page";
    pid_t child = run.problem.empty() ? Start(CommandLine(arguments, setup), setup, outPipe[1], errPipe[1], &run.problem)
                                      : -1;
    close(outPipe[1]);
    close(errPipe[1]);
    if (child > 0) {
        // Both pipes are read as the tool writes, standard output only up to
        // the point of the stop until the stop is made; then both to their ends.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&run.out, &run.err};
        bool reached = false, stopped = false;
        std::chrono::steady_clock::time_point reachedAt;
        int open = 2;
        while (open > 0) {
            // Tested before reading, so a `bytesRead` of 0 makes the stop before any output is
            // taken. If the tool's output ends short of the mark, no stop is made and the run ends
            // by itself.
            if (!reached && run.out.size() >= stop.bytesRead) {
                reached = true;
                reachedAt = std::chrono::steady_clock::now();
            }
            timespec timeout = {0, 0};
            timespec* wait = nullptr;
            if (reached && !stopped && stop.signal == 0) {
                // An output that has already ended was counted when its end was read, and must not
                // be counted twice.
                if (fds[0].fd >= 0) --open;
                close(outPipe[0]);
                // The -1 takes the pipe out of the poll and keeps the loop at the end from closing
                // it a second time.
                outPipe[0] = fds[0].fd = -1;
                stopped = true;
            } else if (reached && !stopped) {
                // Worked out anew on each pass, because output arriving during the delay wakes
                // ppoll early.
                long waited = long(std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now() - reachedAt).count());
                if (waited >= stop.delayMicroseconds) {
                    // The child has not been reaped yet, so its process id cannot have passed to
                    // another process, even if it has already exited.
                    kill(child, stop.signal);
                    stopped = true;
                } else {
                    // With a delay of 500 and 200 already waited, this gives 300,000 nanoseconds.
                    // The field holds less than one second, so the delay has to stay below
                    // 1,000,000 microseconds.
                    timeout.tv_nsec = (stop.delayMicroseconds - waited) * 1000;
                    wait = &timeout;
                }
            }
            // Closing the output may have ended the last open pipe; with nothing left to watch and
            // no timeout, ppoll would not return.
            if (open == 0) break;
            if (ppoll(fds, 2, wait, nullptr) < 0 && errno != EINTR) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char block[4096];
                size_t wanted = sizeof block;
                // With a mark of 10 bytes and 6 read, at most 4 are asked for. It cannot be 0,
                // which would look like the end of the pipe, because `reached` is false only while
                // bytes are lacking.
                if (i == 0 && !reached) wanted = std::min(wanted, stop.bytesRead - run.out.size());
                ssize_t n = read(fds[i].fd, block, wanted);
                if (n > 0) {
                    sinks[i]->append(block, n);
                } else if (n == 0 || errno != EINTR) {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        Finish(child, &run);
    }
    for (int fd : {outPipe[0], errPipe[0]})
        if (fd >= 0) close(fd);
    return run;
}

CliRun RunCliHeldAfterFirstLine(const std::vector<std::string>& arguments, const CliSetup& setup,
                                const std::function<void()>& between)
{
    CliRun run;
    int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
        run.problem = "no pseudo-terminal";
        if (terminal >= 0) close(terminal);
        return run;
    }
    const char* name = ptsname(terminal);
    // The tool's side of the terminal blocks when full; this side of it fills
    // the terminal beforehand without blocking. Both are raw, so the bytes
    // pass unchanged.
    int filler = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int toolSide = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The -1 values let the common clean-up skip the pipe when an earlier step of the setup fails.
    int errPipe[2] = {-1, -1};
    if (filler < 0 || toolSide < 0 || !MakeRaw(terminal) || !MakeRaw(filler) || pipe2(errPipe, O_CLOEXEC) != 0) {
        run.problem = "cannot set up the pseudo-terminal";
    } else {
        // The terminal passes what it holds on to its reading side's buffer
        // in the background, which makes room again; it is full once a few
        // rounds in a row find no room.
        size_t filled = 0;
        char block[4096];
        memset(block, '.', sizeof block);
        // A round without room waits 2 ms, and any byte accepted starts the count again. `filled`
        // must be exact, as that many bytes are thrown away later.
        for (int roundsWithoutRoom = 0; roundsWithoutRoom < 5;) {
            ssize_t n = write(filler, block, sizeof block);
            if (n > 0) {
                filled += n;
                roundsWithoutRoom = 0;
            } else {
                ++roundsWithoutRoom;
                usleep(2000);
            }
        }

        pid_t child = Start(CommandLine(arguments, setup), setup, toolSide, errPipe[1], &run.problem);
        close(errPipe[1]);
        if (child > 0) {
            // A bound for a tool that never prints: it is not a measure of speed.
            bool held = false;
            // At least 60 seconds: 60,000 rounds of 1 ms each.
            for (int waited = 0; waited < 60000 && !held; ++waited) {
                held = BlockedWritingItsOutput(child);
                siginfo_t ended;
                // With WNOHANG, waitid also succeeds when the child is still running; an id that
                // stays 0 tells that case apart. WNOWAIT leaves an ended child for Finish to reap.
                ended.si_pid = 0;
                if (!held && waitid(P_PID, child, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == child)
                    break;
                if (!held) usleep(1000);
            }
            // Nothing has read the terminal yet, so the tool stays blocked for as long as
            // `between` runs. If it was not held, the run is still read out and reaped below.
            if (held)
                between();
            else
                run.problem = "the tool did not stop at the write of its first line";

            // The filler first, then whatever the tool writes.
            std::string discarded;
            while (discarded.size() < filled) {
                // Asks for no more than the filler still to come: with 10,000 bytes filled and
                // 8,192 discarded, for 1,808. None of the tool's own bytes are lost that way.
                ssize_t got = read(terminal, block, std::min(sizeof block, filled - discarded.size()));
                if (got <= 0 && errno != EINTR) break;
                if (got > 0) discarded.append(block, got);
            }
            // This lasts until the tool has closed its standard error, and the terminal is not
            // read meanwhile. The tool's whole output therefore has to fit in the room that the
            // filler left.
            ReadToEnd(errPipe[0], &run.err);
            Finish(child, &run);
            // With the last of its other side closed, the terminal hands over
            // what the tool wrote, then reports the hang-up.
            close(filler);
            close(toolSide);
            filler = toolSide = -1;
            ReadToEnd(terminal, &run.out);
        }
    }
    for (int fd : {filler, toolSide, errPipe[0], terminal})
        if (fd >= 0) close(fd);
    return run;
}
