// --dither for the exact conversion's bitmaps: their colours dithered rather
// than each taken to its nearest.
#pragma once

#include "convert.h"

// A MapColoursFunction (convert.h) for ConvertBitmapFileWith: the source
// palette's colours taken to linear light, then DitherToPalmColours.
bool DitherBitmapColours(const BitmapPaletteEntry sourcePalette[kPaletteSize], uint8_t pixels[kPixelBytes]);
