// The palette entries a dither may use, in the forms it works in. Entries
// 230–255 repeat black and some readers reject them, so only 0–229 are used.
#pragma once

#include "cielab.h"
#include "linear_colour.h"
#include "palette.h"

const int kDitherColours = kFirstUnused;  // entries 0–229

struct DitherPalette {
    LinearColour linear[kDitherColours];
    LabColour lab[kDitherColours];
};

void BuildDitherPalette(DitherPalette* palette);

// The entry whose CIELAB colour is nearest to `lab`; the lowest index among
// equally near ones.
int NearestDitherColour(const DitherPalette& palette, LabColour lab);
