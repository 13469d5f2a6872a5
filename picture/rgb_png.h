// An 8-bit RGB PNG made in memory with libpng.
#pragma once

#include <cstddef>
#include <cstdint>

struct PngBytes {
    uint8_t* bytes;  // malloc'ed; the caller frees it
    size_t size;
    size_t capacity;
};

// Encodes `rgb` (height rows of width × 3 bytes, top row first). False, and
// nothing to free, when memory ran out.
bool EncodeRgbPng(const uint8_t* rgb, int width, int height, PngBytes* png);
