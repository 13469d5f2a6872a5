/* Loaded into the command-line tool with LD_PRELOAD by cli_test.cpp: the
   allocation of a conversion's 25,600-byte pixel buffer fails, as when memory
   has run out, and every other allocation goes to the C library. */
#include <stddef.h>

void* __libc_calloc(size_t count, size_t size);

void* calloc(size_t count, size_t size)
{
    if (count * size == 160 * 160) return NULL;
    return __libc_calloc(count, size);
}
