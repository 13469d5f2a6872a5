// The embedded ICC profile, applied with Little CMS 2.
#pragma once

#include <lcms2.h>

#include "decoded_picture.h"

// A transform from the picture's samples, as its embedded profile means them,
// to linear-light sRGB: three 16-bit values a pixel, any alpha sample
// skipped. (Little CMS precomputes integer output only; with floats out it
// worked each pixel through the curves, and a 15-megapixel PNG with a profile
// took 2.2 seconds in make bench instead of 0.7.) Null
// when the picture has no profile, when Little CMS rejects it, or when it is
// made for another colour space than the samples' (an RGB profile on grey
// samples, say): the samples are then taken as sRGB, and CMYK as plain ink.
cmsHTRANSFORM MakeProfileTransform(const DecodedPicture& picture);
