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

// For the tests: the dither watched. Each change the search makes (a pixel
// recoloured, or two neighbours' colours swapped) is told to the watcher,
// if any, after it is made, with the change of error the search predicted;
// the record, if any, gets the error of the start worked out from scratch and
// that plus every predicted change. DitherError works out the error the
// search lowers of any picture of indices from scratch. Both false when
// memory ran out.
struct DitherChange {
    int pixel;
    int other;  // the pixel swapped with, or -1
    uint8_t from, to;  // the pixel's entry before and after
    double predicted;
};
typedef void (*DitherWatcher)(void* context, const uint8_t indices[kPixelBytes], const DitherChange& change);
struct DitherRecord {
    double startError;
    double keptError;
};
bool DitherWatched(const LinearColour fitted[kFittedPixels], uint8_t indices[kPixelBytes], DitherWatcher watcher, void* context,
                   DitherRecord* record);
bool DitherError(const LinearColour fitted[kFittedPixels], const uint8_t indices[kPixelBytes], double* error);
