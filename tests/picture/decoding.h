// DecodePicture run on a file's bytes, its picture copied out and freed at
// once, so that a test that stops early leaks nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "decode.h"
#include "test_files.h"

struct Decoding {
    DecodeOutcome outcome;
    bool leftEmpty;  // every field of the picture as DecodePicture leaves it on failure
    int width;
    int height;
    int scaleEighths;
    int storedWidth;
    int storedHeight;
    SampleLayout layout;
    int bitsPerSample;
    bool cmykInverted;
    int orientation;
    int channels;
    std::vector<uint32_t> samples;  // channels a pixel, rows unpadded, 16-bit samples as numbers
    Bytes iccProfile;
};

Decoding Decode(const Bytes& file, FitMode fit = kFitNone, int squareSide = kCentredSquareSide);

// What DecodePicture gave, copied out; the picture is freed.
Decoding TakeDecoding(DecodeOutcome outcome, DecodedPicture* picture);

uint32_t SampleAt(const Decoding& decoding, int x, int y, int channel);
