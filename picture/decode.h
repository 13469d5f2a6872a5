// Decoding any picture the tool takes: PNG, JPEG, GIF (the first frame) and
// BMP, recognised by their first bytes, never by their names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoded_picture.h"
#include "picture_options.h"

enum DecodeOutcome {
    kDecoded,
    kNotAPicture,      // no decoder reads it: unknown, damaged or cut short
    kPictureTooLarge,  // declares a size beyond PictureSizeAllowed
    kDecodeOutOfMemory,
};

// Decodes the file's bytes. `fit` lets a JPEG decoder shrink while it
// decodes (1/2, 1/4 or 1/8) as long as the side the fit maps to 160 pixels
// (the shorter for kFitCrop, the longer for kFitPad) keeps at least 320
// samples. On kDecoded the caller frees the picture; otherwise it is empty.
DecodeOutcome DecodePicture(const uint8_t* bytes, size_t size, FitMode fit, DecodedPicture* picture);
