// A decoded picture's samples in linear light, a row at a time: the first
// step of the fit (fit.h), and of the page's picture for showing.
#pragma once

#include <cstdint>

#include "decode.h"

// How the samples of a picture with an embedded colour profile become
// linear-light sRGB: `pixels` pixels of samples, as the decoder stored
// them, into three 16-bit values each (65535 for 1). colour_profile.h makes
// one with Little CMS.
struct ProfileConversion {
    void (*convertRow)(void* transform, const uint8_t* samples, uint16_t* linearRgb, int pixels);
    void* transform;
};

struct LinearRows {
    const DecodedPicture* picture;
    const ProfileConversion* profile;  // the embedded profile's conversion, or null
    float* curve;                      // without one: linear light for every sample value (RGB and grey)
    float* inkCurve;                   // or for every product of two 8-bit "no ink" amounts (CMYK)
    uint16_t* profiled;                // the conversion's output for one row: three 16-bit values a pixel
};

// Prepares the conversion of up to `columns` samples a row, through `profile`
// or, when it is null, as sRGB (CMYK as plain ink). False when memory ran out.
bool BeginLinearRows(const DecodedPicture& picture, const ProfileConversion* profile, int columns, LinearRows* rows);

// Samples firstColumn … firstColumn + columns − 1 of row `row` (stored
// order) as red, green, blue and alpha, four floats each 0 … 1, the colours
// multiplied by alpha.
void ReadLinearRow(const LinearRows& rows, int row, int firstColumn, int columns, float* rgba);

void EndLinearRows(LinearRows* rows);

// Whether the picture's samples carry alpha.
inline bool HasAlpha(SampleLayout layout) { return layout == kSamplesGreyAlpha || layout == kSamplesRgba; }
