// AwaitMemory (picture/decode.h) for the test programs and tools that convert
// one file at a time: the memory is there at once.

#include "decode.h"

bool AwaitMemory(size_t) { return true; }
