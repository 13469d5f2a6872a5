// PNG files for the quality benchmark, through libpng: read any PNG as its
// sRGB-encoded values, write 8- or 16-bit RGB.
#pragma once

#include <cstdint>
#include <vector>

// Red, green, blue a pixel, each the stored value over its maximum (0 … 1,
// still sRGB-encoded), top row first.
struct SrgbPicture {
    int width;
    int height;
    std::vector<double> samples;
};

// Palette, grey and alpha are expanded (alpha is dropped: the benchmark's
// pictures are opaque). False, with a message on standard error, when the
// file cannot be read.
bool ReadPng(const char* path, SrgbPicture* picture);

// `rgb`: 3 values a pixel, top row first. False, with a message, on failure.
bool WritePng8(const char* path, int width, int height, const uint8_t* rgb);
bool WritePng16(const char* path, int width, int height, const uint16_t* rgb);
