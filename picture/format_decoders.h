// The decoders of each format behind DecodePicture, and what they share:
// the size check on what a file declares and the samples' allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode.h"

// Each takes a file whose first bytes are its format's signature and fills
// `picture`, which starts empty; on any outcome but kDecoded it is left
// empty again. kCutShort whenever the decoder asked for bytes beyond the
// file's end and found nothing else wrong first.
DecodeOutcome DecodeJpeg(const uint8_t* bytes, size_t size, FitMode fit, int squareSide, DecodedPicture* picture);
DecodeOutcome DecodePng(const uint8_t* bytes, size_t size, DecodedPicture* picture);
DecodeOutcome DecodeGif(const uint8_t* bytes, size_t size, DecodedPicture* picture);
DecodeOutcome DecodeBmp(const uint8_t* bytes, size_t size, DecodedPicture* picture);

// What the JPEG decoder makes of libjpeg's message `code`, given as the
// library fails (`failed`) or warns: kDecoded for a warning that leaves every
// pixel decoded. Here so that the codes as the decoder compiled them can be
// checked against the library's own table of messages.
DecodeOutcome JpegMessageOutcome(int code, bool failed);

// kDecoded for a size that may be decoded, kNotAPicture for one without
// pixels (a side of 0 or less), kPictureTooLarge beyond the cap.
DecodeOutcome DeclaredSizeOutcome(int64_t width, int64_t height);

// The outcome of a file found damaged or cut short once it has declared
// this size (0 x 0 before it has): a size beyond the cap is what it is
// refused for, so that a header with nothing behind it is too large too.
DecodeOutcome DamagedOutcome(int64_t width, int64_t height);

// Allocates the samples of a picture of this size and form and sets the
// picture's fields as for one decoded at its stored size (rows unpadded,
// orientation 1); the contents are left undefined. kDecodeOutOfMemory when
// that fails.
DecodeOutcome AllocateSamples(DecodedPicture* picture, int width, int height, SampleLayout layout, int bitsPerSample);
