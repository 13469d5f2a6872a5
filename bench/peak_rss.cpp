// peak_rss PROGRAM ARGUMENT...: runs the program and prints, tab-separated,
// its peak resident size (the kernel's ru_maxrss), the anonymous memory it
// holds when it exits (heap, stack and data: what the program itself
// allocated; file pages shared with the page cache are left out, and their
// count varies from run to run with the page cache's folio sizes), both in
// KiB, and its exit status. Standard output and error go to /dev/null.
//
// The anonymous memory is read from /proc while the program is stopped at its
// exit, through ptrace; a program that only grows, as the tool does, holds
// its peak then. Where ptrace is refused the column is -1. The kernel counts
// in ru_maxrss the memory of whatever the process was before it executed the
// program, so this starter is linked statically: it adds far less than any
// dynamically linked program uses.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long AnonymousKib(pid_t pid)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* status = fopen(path, "r");
    if (!status) return -1;
    long kib = -1;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "RssAnon: %ld kB", &kib) == 1) break;
    fclose(status);
    return kib;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fputs("usage: peak_rss PROGRAM ARGUMENT...\n", stderr);
        return 2;
    }
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);  // if refused, the program simply runs untraced
        execv(argv[1], argv + 1);
        _exit(127);
    }

    long anonymousKib = -1;
    int status = 0;
    rusage usage = {};
    for (;;) {
        if (wait4(child, &status, 0, &usage) != child) return 1;
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        int signal = WSTOPSIG(status);
        int event = status >> 16;
        if (signal == SIGTRAP && event == 0 && anonymousKib == -1) {
            // Stopped after the exec: ask to be told of the exit as well.
            ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
            signal = 0;
        } else if (signal == SIGTRAP && event == PTRACE_EVENT_EXIT) {
            anonymousKib = AnonymousKib(child);
            signal = 0;
        }
        ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    printf("%ld\t%ld\t%d\n", usage.ru_maxrss, anonymousKib,
           WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
