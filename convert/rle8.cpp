#include "rle8.h"

namespace {

// The stream is read in blocks: it has no length of its own that could be
// trusted, and reading it byte by byte from the file would be slow.
struct ByteStream {
    FileHandle file;
    uint32_t length;
    uint32_t next;
    uint8_t block[4096];
};

int NextByte(ByteStream* stream)
{
    if (stream->next == stream->length) {
        stream->length = ReadBytes(stream->file, stream->block, sizeof stream->block);
        stream->next = 0;
        if (stream->length == 0) return -1;
    }
    return stream->block[stream->next++];
}

// Pixels past the end of a row are dropped, not wrapped to the next row.
void PutPixel(uint8_t* pixels, int x, int y, int value)
{
    if (x < kBitmapWidth) pixels[y * kRowBytes + x] = static_cast<uint8_t>(value);
}

int Advance(int x, int count) { return x + count < kBitmapWidth ? x + count : kBitmapWidth; }

const int kEscape = 0;
const int kEndOfLine = 0;
const int kEndOfBitmap = 1;
const int kDelta = 2;

}  // namespace

void DecodeRle8(FileHandle input, uint8_t pixels[kPixelBytes])
{
    ByteStream stream;
    stream.file = input;
    stream.length = 0;
    stream.next = 0;

    int x = 0, y = 0;
    while (y < kBitmapHeight) {
        int count = NextByte(&stream);
        int value = NextByte(&stream);
        if (count < 0 || value < 0) return;

        if (count != kEscape) {  // encoded run: count copies of one value
            for (int i = 0; i < count; ++i) PutPixel(pixels, x + i, y, value);
            x = Advance(x, count);
        } else if (value == kEndOfLine) {
            x = 0;
            ++y;
        } else if (value == kEndOfBitmap) {
            return;
        } else if (value == kDelta) {
            int right = NextByte(&stream);
            int up = NextByte(&stream);
            if (right < 0 || up < 0) return;
            x = Advance(x, right);
            y += up;
        } else {  // absolute run: `value` literal pixels, padded to a whole 16-bit word
            for (int i = 0; i < value; ++i) {
                int pixel = NextByte(&stream);
                if (pixel < 0) return;
                PutPixel(pixels, x + i, y, pixel);
            }
            x = Advance(x, value);
            if (value % 2 != 0 && NextByte(&stream) < 0) return;
        }
    }
}
