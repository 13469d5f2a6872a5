// The standard 8-bit run-length encoding of BMP files (biCompression 1).
#pragma once

#include <cstdint>

#include "file_io.h"
#include "palm_format.h"

// Decodes the stream that starts at the file's current position into the
// pixel buffer, rows in file order (bottom row first). Whatever the stream
// says, nothing is written outside the buffer; pixels it does not set keep
// their value. Reading stops at the end of the bitmap, the end of the file, or
// once the position has left the last row.
void DecodeRle8(FileHandle input, uint8_t pixels[kPixelBytes]);
