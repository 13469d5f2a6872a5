#include "whole_file.h"

#include <cstdlib>

namespace {

const size_t kFirstCapacity = size_t(1) << 20;

}  // namespace

// The seam has no call for a file's size, so the buffer grows as the bytes
// arrive, doubling; large blocks grow by remapping pages, not by copying.
WholeFileOutcome ReadWholeFile(FileHandle file, size_t cap, uint8_t** bytes, size_t* size)
{
    uint8_t* buffer = nullptr;
    size_t capacity = 0, got = 0;
    for (;;) {
        if (got == capacity) {
            // One byte beyond the cap tells a file of exactly the cap from a longer one.
            if (capacity > cap) {
                free(buffer);
                return kWholeFileTooLarge;
            }
            size_t grown = capacity == 0 ? kFirstCapacity : capacity * 2;
            if (grown > cap + 1) grown = cap + 1;
            uint8_t* larger = static_cast<uint8_t*>(realloc(buffer, grown));
            if (!larger) {
                free(buffer);
                return kWholeFileOutOfMemory;
            }
            buffer = larger;
            capacity = grown;
        }
        uint32_t wanted = capacity - got > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(capacity - got);
        uint32_t arrived = ReadBytes(file, buffer + got, wanted);
        got += arrived;
        if (arrived < wanted) break;
    }
    if (got == 0) {
        free(buffer);
        buffer = nullptr;
    }
    *bytes = buffer;
    *size = got;
    return kWholeFileRead;
}
