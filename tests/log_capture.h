// The test programs' AppendLog and ShowAlert: they record what the conversion
// reports. And a switch that makes one of the conversion's allocations fail:
// the test programs are linked with the C library's malloc and calloc
// wrapped, so the product's own code runs unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Alert {
    std::string text;
    unsigned style;
};

extern std::vector<std::string> g_loggedLines;
extern std::vector<Alert> g_alerts;
void ClearReports();

// The next `successes` allocations succeed, the one after fails, then all
// succeed again. Negative: none fails.
void FailAllocationAfter(int successes);
// How many allocations have been made to fail so far.
int FailedAllocations();

// The largest single request since the last reset, in bytes.
void ResetLargestAllocation();
size_t LargestAllocation();
