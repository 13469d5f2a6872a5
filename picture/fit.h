// Making any decoded picture 160 x 160 in linear light.
#pragma once

#include <cstdint>

#include "decoded_picture.h"
#include "linear_colour.h"
#include "picture_options.h"

// Converts the samples to linear light (through the embedded ICC profile when
// there is one), applies the orientation, takes the centred square (kFitCrop)
// or the whole picture (kFitPad), resamples it onto 160 x 160 and composites
// transparent parts onto `background` (sRGB bytes). A picture already 160 x
// 160 (after orientation) is taken pixel for pixel. False when memory ran out.
bool FitPicture(const DecodedPicture& picture, FitMode fit, const uint8_t background[3],
                LinearColour fitted[kFittedPixels]);
