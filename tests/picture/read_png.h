// A PNG file read back with libpng, for checking what the tool wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// RGB bytes of the PNG at `path`, and its bit depth and colour type as its
// header states them.
struct ReadPng {
    bool read = false;
    int bitDepth = 0, colourType = 0;
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

ReadPng ReadPngFile(const std::string& path);
