// The test programs' AppendLog and ShowAlert: they record what the conversion
// reports. And a switch that makes one allocation fail: the test programs'
// allocator (wrapped_allocator.cpp, or picture/interposed_allocator.cpp for
// the picture path's, which reaches the libraries too) asks
// FailThisAllocation before each, so the product's own code runs unchanged.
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

// Counts one allocation of `size` bytes; true when it is the one to fail.
bool FailThisAllocation(size_t size);

// The largest single request since the last reset, in bytes.
void ResetLargestAllocation();
size_t LargestAllocation();
