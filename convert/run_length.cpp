#include "run_length.h"

#include <cstddef>

namespace {

struct Position {
    int x;
    int y;
    int width;
    uint8_t* indices;
};

void PutIndex(const Position& at, int offset, int value)
{
    if (at.x + offset < at.width) at.indices[size_t(at.y) * size_t(at.width) + size_t(at.x + offset)] = uint8_t(value);
}

void Advance(Position* at, int count) { at->x = at->x + count < at->width ? at->x + count : at->width; }

// The i-th index of a run: 8-bit streams give a whole byte a pixel, 4-bit
// streams the high then the low half of each byte.
int IndexOf(int byte, int i, int bitsPerIndex)
{
    if (bitsPerIndex == 8) return byte;
    return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

const int kEscape = 0;
const int kEndOfLine = 0;
const int kEndOfBitmap = 1;
const int kDelta = 2;

}  // namespace

RunLengthEnd DecodeRunLengths(RunLengthSource source, int bitsPerIndex, int width, int height, uint8_t* indices)
{
    Position at = {0, 0, width, indices};
    while (at.y < height) {
        int count = source.nextByte(source.context);
        int value = source.nextByte(source.context);
        if (count < 0 || value < 0) return kRunLengthDataEnded;

        if (count != kEscape) {  // encoded run: count pixels of one byte's indices
            for (int i = 0; i < count; ++i) PutIndex(at, i, IndexOf(value, i, bitsPerIndex));
            Advance(&at, count);
        } else if (value == kEndOfLine) {
            at.x = 0;
            ++at.y;
        } else if (value == kEndOfBitmap) {
            return kRunLengthEndOfBitmap;
        } else if (value == kDelta) {
            int right = source.nextByte(source.context);
            int up = source.nextByte(source.context);
            if (right < 0 || up < 0) return kRunLengthDataEnded;
            Advance(&at, right);
            at.y += up;
        } else {  // absolute run: `value` literal indices, padded to a whole 16-bit word
            int byte = 0;
            for (int i = 0; i < value; ++i) {
                if (bitsPerIndex == 8 || i % 2 == 0) byte = source.nextByte(source.context);
                if (byte < 0) return kRunLengthDataEnded;
                PutIndex(at, i, IndexOf(byte, i, bitsPerIndex));
            }
            Advance(&at, value);
            int bytes = bitsPerIndex == 8 ? value : (value + 1) / 2;
            if (bytes % 2 != 0 && source.nextByte(source.context) < 0) return kRunLengthDataEnded;
        }
    }
    return kRunLengthPastLastRow;
}
