// The embedded ICC profile, applied with Little CMS 2.
#pragma once

#include <lcms2.h>

#include "decoded_picture.h"

// A transform from the picture's samples, as its embedded profile means them,
// to linear-light sRGB: three 16-bit values a pixel, any alpha sample
// skipped. (Little CMS has precomputed paths for integer output only; with
// floats out it worked each pixel through its curves, which took a 15-megapixel
// PNG with a profile from 1.0 to 2.2 seconds in make bench.) Null
// when the picture has no profile, when Little CMS rejects it, or when it is
// made for another colour space than the samples' (an RGB profile on grey
// samples, say): the samples are then taken as sRGB, and CMYK as plain ink.
cmsHTRANSFORM MakeProfileTransform(const DecodedPicture& picture);
