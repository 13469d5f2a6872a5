#include "dither_palette.h"

#include "srgb.h"

void BuildDitherPalette(DitherPalette* palette)
{
    for (int i = 0; i < kDitherColours; ++i) {
        const PaletteColour& entry = PalmSystemPalette[i];
        LinearColour linear{LinearFromSrgb(entry.red / 255.0f), LinearFromSrgb(entry.green / 255.0f),
                            LinearFromSrgb(entry.blue / 255.0f)};
        palette->linear[i] = linear;
        palette->lab[i] = LabFromLinear(linear);
    }
}

int NearestDitherColour(const DitherPalette& palette, LabColour lab)
{
    int nearest = 0;
    float best = 1e30f;
    for (int i = 0; i < kDitherColours; ++i) {
        float dl = lab.lightness - palette.lab[i].lightness, da = lab.a - palette.lab[i].a, db = lab.b - palette.lab[i].b;
        float d = dl * dl + da * da + db * db;
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}
