// The run-length encodings of BMP files: biCompression 1 for 8-bit and 2 for
// 4-bit palette indices. One decoder serves the exact conversion (160 x 160,
// read from a file) and the picture path (any size, from memory).
#pragma once

#include <cstdint>

// Where the stream's bytes come from: nextByte gives the next one, or -1 once
// the data has ended.
struct RunLengthSource {
    int (*nextByte)(void* context);
    void* context;
};

enum RunLengthEnd {
    kRunLengthEndOfBitmap,  // the stream's end-of-bitmap escape
    kRunLengthPastLastRow,  // an end of line or a delta left the last row
    kRunLengthDataEnded,    // the data ran out first: the stream is cut short
};

// Decodes the stream into `indices`, width x height bytes, one palette index
// a pixel, rows in file order (bottom row first). Whatever the stream says,
// nothing is written outside the buffer: runs past the end of a row are cut,
// not wrapped; pixels the stream does not set keep their value.
RunLengthEnd DecodeRunLengths(RunLengthSource source, int bitsPerIndex, int width, int height, uint8_t* indices);
