// Error diffusion: the dither's first, quick mapping, which the search then
// improves.
#pragma once

#include <cstdint>

#include "dither_metric.h"

// Floyd–Steinberg in linear light, serpentine, each pixel's colour the one
// nearest in `metric`, that pixel's perceptual metric.
void DiffuseError(const LinearColour fitted[kFittedPixels], const DitherPalette& palette,
                  const Symmetric metric[kFittedPixels], uint8_t indices[kPixelBytes]);
