// Mapping a fitted picture to Palm palette indices.
#pragma once

#include <cstdint>

#include "linear_colour.h"
#include "palm_format.h"

// Each pixel's nearest colour by the exact conversion's rule: the colour as
// sRGB bytes, then NearestPaletteIndex.
void MapToNearestPalmColours(const LinearColour fitted[kFittedPixels], uint8_t indices[kPixelBytes]);

// The best-looking mix of palette colours (entries 0–229 only): the same
// picture always gives the same indices. False when memory ran out.
bool DitherToPalmColours(const LinearColour fitted[kFittedPixels], uint8_t indices[kPixelBytes]);
