// The blur through which the dither judges a picture: a Gaussian of sigma 1
// pixel, the picture's edges reflected, as the eye sees the pixels from a
// little way off. Each pixel reaches kBlurRadius pixels along each side.
#pragma once

#include "linear_colour.h"

const int kBlurSide = kBitmapWidth;
static_assert(kBitmapWidth == kBitmapHeight && kRowBytes == kBitmapWidth, "a square, unpadded bitmap");
// The weights past 2 pixels (sigma) are below a ninth of the middle's, 1.8 %
// of the whole. Leaving them out took a quarter of the dither's instructions
// off and moved the quality benchmark's mean error by less than 0.2 %.
const int kBlurRadius = 2;
const int kBlurTaps = 2 * kBlurRadius + 1;

struct BlurKernel {
    // weight[p][j]: along one side, how much the pixel at p counts at the
    // position p - kBlurRadius + j; 0 off the picture, with the reflections
    // of the pixel about the edges folded in.
    float weight[kBlurSide][kBlurTaps];
};

struct Vector3 {
    float v[3];
};

void BuildBlurKernel(BlurKernel* kernel);

// The taps of pixel p that land on the picture: first … last.
inline void BlurTaps(int p, int* first, int* last)
{
    *first = p < kBlurRadius ? kBlurRadius - p : 0;
    *last = p + kBlurRadius >= kBlurSide ? kBlurTaps - 1 - (p + kBlurRadius - (kBlurSide - 1)) : kBlurTaps - 1;
}

// Blurs `values` in place, the same blur; `scratch` holds as many.
void BlurPicture(Vector3 values[kFittedPixels], Vector3 scratch[kFittedPixels]);
