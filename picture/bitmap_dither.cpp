/*
 * Dithers an 8-bit bitmap in place: source indices become linear colours through a table built
 * once per palette entry, then Palm indices replace them.
 */
#include "bitmap_dither.h"

#include <cstdlib>

#include "dither.h"
#include "linear_colour.h"

bool DitherBitmapColours(const BitmapPaletteEntry sourcePalette[kPaletteSize], uint8_t pixels[kPixelBytes])
{
    LinearColour linearPalette[kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i) {
        const BitmapPaletteEntry& entry = sourcePalette[i];
        linearPalette[i] = LinearColour{LinearFromSrgb(entry.red / 255.0f), LinearFromSrgb(entry.green / 255.0f),
                                        LinearFromSrgb(entry.blue / 255.0f)};
    }
    LinearColour* fitted = static_cast<LinearColour*>(malloc(sizeof(LinearColour) * kFittedPixels));
    if (!fitted) return false;
    // All source indices are read before the dither overwrites them; a byte index cannot exceed
    // the table's 256 entries.
    for (int i = 0; i < kFittedPixels; ++i) fitted[i] = linearPalette[pixels[i]];
    bool dithered = DitherToPalmColours(fitted, pixels);
    free(fitted);
    return dithered;
}
