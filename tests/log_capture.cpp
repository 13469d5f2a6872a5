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
static int g_failedAllocations = 0;
static size_t g_largestAllocation = 0;

void FailAllocationAfter(int successes) { g_allocationsBeforeFailure = successes; }
int FailedAllocations() { return g_failedAllocations; }
void ResetLargestAllocation() { g_largestAllocation = 0; }
size_t LargestAllocation() { return g_largestAllocation; }

// True when this allocation is the one to fail.
static bool FailThisAllocation(size_t size)
{
    if (size > g_largestAllocation) g_largestAllocation = size;
    if (g_allocationsBeforeFailure == 0) {
        g_allocationsBeforeFailure = -1;
        ++g_failedAllocations;
        return true;
    }
    if (g_allocationsBeforeFailure > 0) --g_allocationsBeforeFailure;
    return false;
}

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);

extern "C" void* __wrap_malloc(size_t size) { return FailThisAllocation(size) ? nullptr : __real_malloc(size); }

// The product of a calloc's two numbers, or all ones when it overflows.
static size_t CallocBytes(size_t count, size_t size)
{
    return size != 0 && count > size_t(-1) / size ? size_t(-1) : count * size;
}

extern "C" void* __wrap_calloc(size_t count, size_t size)
{
    return FailThisAllocation(CallocBytes(count, size)) ? nullptr : __real_calloc(count, size);
}
