/*
 * Converts the palette's usable entries to linear light once, then derives lookup tables from them
 * for the cube, the greys and the last four colours. The grey and last-colour tables copy from the
 * linear array, so that has to be filled first.
 */
#include "dither_palette.h"

#include "linear_colour.h"

void BuildDitherPalette(DitherPalette* palette)
{
    for (int i = 0; i < kDitherColours; ++i) {
        const PaletteColour& entry = PalmSystemPalette[i];
        palette->linear[i] = {LinearFromSrgb(entry.red / 255.0f), LinearFromSrgb(entry.green / 255.0f),
                              LinearFromSrgb(entry.blue / 255.0f)};
    }
    // CubeLevel(k) is 255 - 51 k: brightest first.
    for (int v = 0; v < kLevels; ++v) palette->level[v] = LinearFromSrgb(CubeLevel(kLevels - 1 - v) / 255.0f);
    // The halves are taken in linear light, so a component below midpoint[v] is nearer level[v]
    // than level[v + 1].
    for (int v = 0; v + 1 < kLevels; ++v) palette->midpoint[v] = 0.5f * (palette->level[v] + palette->level[v + 1]);
    // Levels here run darkest first but CubeIndex counts from the brightest, hence the reversal:
    // cubeEntry[0][0][0] is CubeIndex(5, 5, 5), black.
    for (int r = 0; r < kLevels; ++r)
        for (int g = 0; g < kLevels; ++g)
            for (int b = 0; b < kLevels; ++b)
                palette->cubeEntry[r][g][b] =
                    static_cast<uint8_t>(CubeIndex(kLevels - 1 - r, kLevels - 1 - g, kLevels - 1 - b));

    // Sorted by lightness: 225 (192) falls between 221 (170) and 222 (187).
    int order[kGreys];
    // Comparing red alone is enough to order greys, whose components are equal.
    for (int i = 0; i < kGreys; ++i) order[i] = kCubeSize + i;
    for (int i = 1; i < kGreys; ++i)
        for (int j = i; j > 0 && palette->linear[order[j]].red < palette->linear[order[j - 1]].red; --j) {
            int swap = order[j];
            order[j] = order[j - 1];
            order[j - 1] = swap;
        }
    // Both arrays follow the same order, so one position gives a grey and its entry: position 6
    // holds 225, position 7 holds 222.
    for (int i = 0; i < kGreys; ++i) {
        palette->grey[i] = palette->linear[order[i]].red;
        palette->greyEntry[i] = static_cast<uint8_t>(order[i]);
    }
    for (int i = 0; i + 1 < kGreys; ++i) palette->greyMidpoint[i] = 0.5f * (palette->grey[i] + palette->grey[i + 1]);
    for (int i = 0; i < 4; ++i) {
        const LinearColour& c = palette->linear[kFirstLastColour + i];
        palette->lastRed[i] = c.red;
        palette->lastGreen[i] = c.green;
        palette->lastBlue[i] = c.blue;
    }
}
