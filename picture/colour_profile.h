// The embedded ICC profile, applied with Little CMS 2.
#pragma once

#include <lcms2.h>

#include "decoded_picture.h"

// A transform from the picture's samples, as its embedded profile means them,
// to linear-light sRGB: three floats a pixel, any alpha sample skipped. Null
// when the picture has no profile, when Little CMS rejects it, or when it is
// made for another colour space than the samples' (an RGB profile on grey
// samples, say): the samples are then taken as sRGB, and CMYK as plain ink.
cmsHTRANSFORM MakeProfileTransform(const DecodedPicture& picture);
