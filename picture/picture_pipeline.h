// From a picture file's bytes to its palette indices, a stage at a time: what
// the tool's picture path (convert_picture.cpp) does with each file, and the
// page (web/page_entry.cpp) with each one dropped on it. The page keeps the
// decoded picture between the stages, so that a new square or a dither
// switch redoes only the stages it changes; the tool runs them one after
// another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode.h"
#include "linear_colour.h"
#include "palm_format.h"
#include "picture_options.h"

// Decodes the file's bytes for the options' fit (a JPEG shrunk as far as the
// square it takes allows) and frees them, so that a large file and its
// samples are not both held while fitting.
DecodeOutcome DecodePictureBytes(uint8_t* bytes, size_t size, const PictureOptions& options, DecodedPicture* picture);

enum FitOutcome {
    kFitDone,
    kFitSquareOutside,  // options.square does not lie inside the upright picture: its
                        // line is kLineBadSize (サイズ不良), as for a picture too large
    kFitOutOfMemory,
};

// The decoded picture made 160 × 160 as the options ask (fit, square,
// background), through its embedded colour profile.
FitOutcome FitDecodedPicture(const DecodedPicture& picture, const PictureOptions& options,
                             LinearColour fitted[kFittedPixels]);

// The fitted picture's palette indices: dithered, or each pixel its nearest
// colour. False when memory ran out.
bool MapToPalm(const LinearColour fitted[kFittedPixels], bool dither, uint8_t indices[kPixelBytes]);

// The outcome line (outcome_texts.h) of a file the decoders refused: the
// size is wrong (サイズ不良) for a picture too large; anything else is not
// a picture (ビットマップでない), a file cut short among them.
const char* DecodeFailureLine(DecodeOutcome outcome);
