// The picture tests' allocator: malloc, calloc, realloc and free defined in
// the test program itself, which the dynamic linker then gives to every
// library it loads, so that an allocation made inside libjpeg, libpng,
// giflib, Little CMS or libexif can be made to fail as well as one of ours
// (log_capture.h). The blocks themselves come from the allocator that would
// have served them: the C library's, or AddressSanitizer's in the build
// with the sanitizers.

#include <cstddef>

#include "log_capture.h"

#if defined(__SANITIZE_ADDRESS__)
#define REAL_ALLOCATOR(name) __interceptor_##name
#else
#define REAL_ALLOCATOR(name) __libc_##name
#endif

extern "C" {
void* REAL_ALLOCATOR(malloc)(size_t size);
void* REAL_ALLOCATOR(calloc)(size_t count, size_t size);
void* REAL_ALLOCATOR(realloc)(void* block, size_t size);
void REAL_ALLOCATOR(free)(void* block);

void* malloc(size_t size) { return FailThisAllocation(size) ? nullptr : REAL_ALLOCATOR(malloc)(size); }

void* calloc(size_t count, size_t size)
{
    size_t bytes = size != 0 && count > size_t(-1) / size ? size_t(-1) : count * size;  // all ones on overflow
    return FailThisAllocation(bytes) ? nullptr : REAL_ALLOCATOR(calloc)(count, size);
}

void* realloc(void* block, size_t size) { return FailThisAllocation(size) ? nullptr : REAL_ALLOCATOR(realloc)(block, size); }

void free(void* block) { REAL_ALLOCATOR(free)(block); }
}
