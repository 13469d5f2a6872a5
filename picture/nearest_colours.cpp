/*
 * Maps each fitted pixel to the index of its nearest palette colour by way of sRGB bytes, each
 * pixel on its own, with no error carried to its neighbours.
 */
#include "dither.h"
#include "palette.h"
#include "linear_colour.h"

void MapToNearestPalmColours(const LinearColour fitted[kFittedPixels], uint8_t indices[kPixelBytes])
{
    const SrgbByteTable bytes = MakeSrgbByteTable();
    for (int i = 0; i < kFittedPixels; ++i) {
        const LinearColour& colour = fitted[i];
        indices[i] = static_cast<uint8_t>(NearestPaletteIndex(LookUpSrgbByte(bytes, colour.red),
                                                              LookUpSrgbByte(bytes, colour.green),
                                                              LookUpSrgbByte(bytes, colour.blue)));
    }
}
