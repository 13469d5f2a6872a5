#include "stopping.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

#include "file_io.h"

namespace {

// Set once, before the picture batch starts its threads; read by the handler.
std::atomic<void (*)()> g_removeModuleTemporaryFiles{nullptr};

void OnStopSignal(int) { StopRun(); }

}  // namespace

void StopOnSignals()
{
    signal(SIGPIPE, SIG_IGN);
    struct sigaction stop = {};
    stop.sa_handler = OnStopSignal;
    sigfillset(&stop.sa_mask);  // a second signal waits: the first one ends the run
    const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int stopSignal : stopSignals) {
        struct sigaction previous;
        if (sigaction(stopSignal, &stop, &previous) == 0 && previous.sa_handler == SIG_IGN)
            sigaction(stopSignal, &previous, nullptr);
    }
}

void StopAlsoRemoving(void (*removeModuleTemporaryFiles)()) { g_removeModuleTemporaryFiles = removeModuleTemporaryFiles; }

void StopIfOutputClosed()
{
    if (ferror(stdout) && errno == EPIPE) StopRun();
}

// Only what a signal handler may call: the seam's removal and _exit. Every
// signal is blocked first, so that a stop signal that comes meanwhile does
// not stop the run again on this thread, waiting on the seam's lock that
// this very stop holds.
void StopRun()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    RemoveTemporaryFiles();
    if (void (*removeModuleTemporaryFiles)() = g_removeModuleTemporaryFiles) removeModuleTemporaryFiles();
    _exit(1);
}
