// The allocator of the test programs linked with -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc:
// the calls of the code linked into them go through here and may be made to
// fail (log_capture.h), the C library's allocator doing the rest. Calls made
// inside shared libraries do not come here.

#include <cstddef>

#include "log_capture.h"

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

extern "C" void* __real_realloc(void* block, size_t size);

extern "C" void* __wrap_realloc(void* block, size_t size)
{
    return FailThisAllocation(size) ? nullptr : __real_realloc(block, size);
}
