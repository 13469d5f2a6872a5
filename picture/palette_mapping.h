// Fitted linear-light pixels to Palm palette indices: each pixel's nearest
// colour, or a dither that mixes the palette's colours so that, seen as a
// person sees a handheld's screen, the picture looks as near the original as
// it can.
#pragma once

#include <cstdint>

#include "linear_colour.h"
#include "palette.h"
#include "palm_format.h"

// Each pixel's nearest colour by the exact conversion's rule: the colour as
// sRGB bytes, then NearestPaletteIndex.
void MapToNearestPalmColours(const LinearColour fitted[kFittedPixels], uint8_t indices[kPixelBytes]);

// The dither (entries 0–229 only). The same picture gives the same indices
// in every build on every machine. False when memory ran out.
bool DitherToPalmColours(const LinearColour fitted[kFittedPixels], uint8_t indices[kPixelBytes]);

// --dither for the exact conversion's bitmaps, a MapColoursFunction
// (convert.h) for ConvertBitmapFileWith: the source palette's colours taken
// to linear light, then DitherToPalmColours.
bool DitherBitmapColours(const BitmapPaletteEntry sourcePalette[kPaletteSize], uint8_t pixels[kPixelBytes]);
