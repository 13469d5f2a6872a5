// Making any decoded picture 160 × 160 in linear light: the centred square
// or the whole picture, resampled with Lanczos-3, composited onto the
// background and turned upright.
#pragma once

#include <cstdint>

#include "decode.h"
#include "linear_colour.h"
#include "picture_options.h"

// How the samples of a picture with an embedded colour profile become
// linear-light sRGB: `pixels` pixels of samples, as the decoder stored
// them, into three 16-bit values each (65535 for 1). colour_profile.h makes
// one with Little CMS; the page in the browser has none, the browser having
// converted its pictures already.
struct ProfileConversion {
    void (*convertRow)(void* transform, const uint8_t* samples, uint16_t* linearRgb, int pixels);
    void* transform;
};

// Converts the samples to linear light (through `profile`, or as sRGB when it
// is null; CMYK as plain ink), applies the orientation, takes the centred
// square (kFitCrop) or the whole picture (kFitPad), resamples it onto 160 x
// 160 and composites transparent parts onto `background` (sRGB bytes). A
// picture already 160 x 160 (after orientation) is taken pixel for pixel.
// False when memory ran out.
bool FitPicture(const DecodedPicture& picture, const ProfileConversion* profile, FitMode fit, const uint8_t background[3],
                LinearColour fitted[kFittedPixels]);
