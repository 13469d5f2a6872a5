// The page's picture of the file beside its fitted square: the decoded
// picture upright, in sRGB, small enough to draw at once.
#pragma once

#include <cstdint>

#include "decode.h"
#include "linear_rows.h"

// Each block of n × n samples averaged in linear light (through `profile`,
// or as sRGB when it is null), n the least whole number that brings both
// sides within `maxSide`; turned upright; red, green, blue as sRGB bytes and
// alpha, not premultiplied, four bytes a pixel, top row first. The blocks at
// the right and bottom edges average the samples they hold. On true *rgba is
// malloc'ed for the caller; false when memory ran out.
bool MakeOriginalPicture(const DecodedPicture& picture, const ProfileConversion* profile, int maxSide, uint8_t** rgba,
                         int* width, int* height);
