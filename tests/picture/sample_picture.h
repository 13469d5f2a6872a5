// Decoded pictures made in memory for the tests of the fitting, as a decoder
// would hand them over.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "decode.h"

struct SamplePicture {
    std::vector<uint8_t> samples;  // owned here: the picture's samples point into it
    std::vector<uint8_t> profile;
    DecodedPicture picture;
};

// value(x, y, k) is sample k of the pixel at column x, row y: 0–255, or
// 0–65535 with 16 bits a sample. Stored as decoded at full size, orientation 1.
typedef std::function<int(int x, int y, int k)> SampleValue;
void MakeSamplePicture(int width, int height, SampleLayout layout, int bitsPerSample, const SampleValue& value,
                       SamplePicture* made);

// Embeds `profile` (ICC bytes) in the picture.
void EmbedProfile(const std::vector<uint8_t>& profile, SamplePicture* made);
