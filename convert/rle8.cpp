#include "rle8.h"

#include "run_length.h"

namespace {

// The stream is read in blocks: it has no length of its own that could be
// trusted, and reading it byte by byte from the file would be slow.
struct ByteStream {
    FileHandle file;
    uint32_t length;
    uint32_t next;
    uint8_t block[4096];
};

int NextByte(void* context)
{
    ByteStream* stream = static_cast<ByteStream*>(context);
    if (stream->next == stream->length) {
        stream->length = ReadBytes(stream->file, stream->block, sizeof stream->block);
        stream->next = 0;
        if (stream->length == 0) return -1;
    }
    return stream->block[stream->next++];
}

}  // namespace

void DecodeRle8(FileHandle input, uint8_t pixels[kPixelBytes])
{
    ByteStream stream;
    stream.file = input;
    stream.length = 0;
    stream.next = 0;
    // A stream cut short keeps what arrived: the exact conversion does not
    // test how much of the file it could read.
    DecodeRunLengths(RunLengthSource{NextByte, &stream}, 8, kBitmapWidth, kBitmapHeight, pixels);
}
