#include "stopping.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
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

// Only what a signal handler may call: the seam's removal and _exit.
void StopRun()
{
    RemoveTemporaryFiles();
    if (void (*removeModuleTemporaryFiles)() = g_removeModuleTemporaryFiles) removeModuleTemporaryFiles();
    _exit(1);
}
