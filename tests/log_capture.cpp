#include "log_capture.h"

#include <cstddef>

#include "convert.h"

std::vector<std::string> g_loggedLines;
std::vector<Alert> g_alerts;

void ClearReports()
{
    g_loggedLines.clear();
    g_alerts.clear();
}

void AppendLog(const char* text) { g_loggedLines.push_back(text); }

void ShowAlert(const char* text, unsigned style) { g_alerts.push_back(Alert{text, style}); }

static int g_allocationsBeforeFailure = -1;

void FailAllocationAfter(int successes) { g_allocationsBeforeFailure = successes; }

// True when this allocation is the one to fail.
static bool FailThisAllocation()
{
    if (g_allocationsBeforeFailure == 0) {
        g_allocationsBeforeFailure = -1;
        return true;
    }
    if (g_allocationsBeforeFailure > 0) --g_allocationsBeforeFailure;
    return false;
}

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);

extern "C" void* __wrap_malloc(size_t size) { return FailThisAllocation() ? nullptr : __real_malloc(size); }

extern "C" void* __wrap_calloc(size_t count, size_t size)
{
    return FailThisAllocation() ? nullptr : __real_calloc(count, size);
}
