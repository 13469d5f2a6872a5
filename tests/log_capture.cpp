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

static int g_allocationsBeforeFailure = -1;

// What the tests record of a report is allocated outside the count, so that
// only the product's own allocations (and its libraries') can be made to fail.
void AppendLog(const char* text)
{
    int counting = g_allocationsBeforeFailure;
    g_allocationsBeforeFailure = -1;
    g_loggedLines.push_back(text);
    g_allocationsBeforeFailure = counting;
}

void ShowAlert(const char* text, unsigned style)
{
    int counting = g_allocationsBeforeFailure;
    g_allocationsBeforeFailure = -1;
    g_alerts.push_back(Alert{text, style});
    g_allocationsBeforeFailure = counting;
}
static int g_failedAllocations = 0;
static size_t g_largestAllocation = 0;

void FailAllocationAfter(int successes) { g_allocationsBeforeFailure = successes; }
int FailedAllocations() { return g_failedAllocations; }
void ResetLargestAllocation() { g_largestAllocation = 0; }
size_t LargestAllocation() { return g_largestAllocation; }

bool FailThisAllocation(size_t size)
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
