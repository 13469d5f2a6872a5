// The dither's search: changes pixels of a mapping one at a time, each only
// when that makes the picture, seen blurred, look nearer the original.
#pragma once

#include <cstdint>

#include "dither_blur.h"
#include "dither_metric.h"

// Improves `indices`, a mapping of `fitted` to entries 0–229, in place.
// `metric` is the perceptual metric at each position of the blurred
// original. `work` and `scratch` are the caller's, for the search's setting
// up. False when memory ran out (the indices are then as they came).
bool SearchDither(const LinearColour fitted[kFittedPixels], const DitherPalette& palette, const BlurKernel& kernel,
                  const Symmetric metric[kFittedPixels], uint8_t indices[kPixelBytes], Vector3 work[kFittedPixels],
                  Vector3 scratch[kFittedPixels]);
