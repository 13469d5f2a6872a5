// Making any decoded picture 160 × 160 in linear light: a square of it (the
// centred one unless given) or the whole picture, resampled with Lanczos-3,
// composited onto the background and turned upright.
#pragma once

#include <cstdint>

#include "decode.h"
#include "linear_colour.h"
#include "linear_rows.h"
#include "picture_options.h"

// The picture's size as it is shown: its stored size, turned by its
// orientation (5–8 swap the sides).
void UprightSize(const DecodedPicture& picture, int* width, int* height);

// Whether `square` lies wholly inside the upright picture; the centred
// square always does.
bool SquareInside(const DecodedPicture& picture, const PictureSquare& square);

// Converts the samples to linear light (through `profile`, or as sRGB when it
// is null; CMYK as plain ink), applies the orientation, takes `square`
// (kFitCrop; one SquareInside allows) or the whole picture (kFitPad),
// resamples it onto 160 x 160 and composites transparent parts onto
// `background` (sRGB bytes). A square of 160 pixels (the centred one of a
// picture that is 160 x 160) is taken pixel for pixel. False when memory ran
// out.
bool FitPicture(const DecodedPicture& picture, const ProfileConversion* profile, FitMode fit,
                const PictureSquare& square, const uint8_t background[3], LinearColour fitted[kFittedPixels]);
