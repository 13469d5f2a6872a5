// A picture's samples as linear-light premultiplied RGBA floats, one row at
// a time, so that no float copy of a whole picture is ever made.
#pragma once

#include <lcms2.h>

#include "decoded_picture.h"

struct LinearRows {
    const DecodedPicture* picture;
    cmsHTRANSFORM profile;  // the embedded profile's transform, or null (colour_profile.h)
    float* curve;           // without one: linear light for every sample value (RGB and grey)
    float* inkCurve;        // or for every product of two 8-bit "no ink" amounts (CMYK)
    uint16_t* profiled;     // the transform's output for one row: three 16-bit values a pixel
};

// Prepares the conversion of up to `columns` samples a row. False when memory
// ran out.
bool BeginLinearRows(const DecodedPicture& picture, int columns, LinearRows* rows);

// Samples firstColumn … firstColumn + columns − 1 of row `row` (stored
// order) as red, green, blue and alpha, each 0 … 1, the colours multiplied by
// alpha.
void ReadLinearRow(const LinearRows& rows, int row, int firstColumn, int columns, float* rgba);

void EndLinearRows(LinearRows* rows);
