#include "cp932_from_unicode.h"

namespace {

struct Cp932Mapping {
    uint32_t codePoint;
    uint16_t code;  // one byte when below 0x100, else lead byte * 256 + trail byte; 0: none
};

// Sorted by code point; ASCII is not in it, being the same in both.
const Cp932Mapping kMappings[] = {
#include "cp932_mappings.h"
};
const int kMappingCount = sizeof kMappings / sizeof kMappings[0];

}  // namespace

int Cp932FromUnicode(uint32_t codePoint, unsigned char bytes[2])
{
    if (codePoint < 0x80) {
        bytes[0] = static_cast<unsigned char>(codePoint);
        return 1;
    }
    int low = 0, high = kMappingCount;
    while (low < high) {
        int middle = (low + high) / 2;
        if (kMappings[middle].codePoint < codePoint)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == kMappingCount || kMappings[low].codePoint != codePoint) return -1;
    unsigned code = kMappings[low].code;
    if (code == 0) return 0;
    if (code < 0x100) {
        bytes[0] = static_cast<unsigned char>(code);
        return 1;
    }
    bytes[0] = static_cast<unsigned char>(code >> 8);
    bytes[1] = static_cast<unsigned char>(code & 0xFF);
    return 2;
}
