// The picture path's working form of a colour: linear-light sRGB, in which
// pictures are resampled, composited and dithered.
#pragma once

#include "palm_format.h"

// Each component 0 … 1 in linear light (sRGB primaries, D65 white).
struct LinearColour {
    float red;
    float green;
    float blue;
};

// A fitted picture: kFittedPixels colours, kBitmapWidth to a row, top row
// first, left to right, the same order as the database's pixels.
const int kFittedPixels = kBitmapWidth * kBitmapHeight;
static_assert(kFittedPixels == kPixelBytes, "one palette index per fitted pixel");
