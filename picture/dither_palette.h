// The palette entries a dither may use, in the forms it works in. Entries
// 230–255 repeat black and some readers reject them, so only 0–229 are used.
#pragma once

#include <cstdint>

#include "linear_colour.h"
#include "palette.h"

const int kDitherColours = kFirstUnused;  // entries 0–229
const int kLevels = 6;                     // of each component in the colour cube
const int kGreys = 10;                                   // entries 216–225
const int kFirstLastColour = kCubeSize + kGreys;         // 226–229: two dark reds, two dark greens
static_assert(kFirstLastColour + 4 == kDitherColours, "four colours after the greys");

struct DitherPalette {
    LinearColour linear[kDitherColours];
    // The cube's component levels in linear light, darkest first, the
    // midpoints between them, and the entry of each combination (red,
    // green, blue level).
    float level[kLevels];
    float midpoint[kLevels - 1];
    uint8_t cubeEntry[kLevels][kLevels][kLevels];
    // The greys after the cube (216–225), lightest last, their entries,
    // and the midpoints between them.
    float grey[kGreys];
    uint8_t greyEntry[kGreys];
    float greyMidpoint[kGreys - 1];
    // The four colours after the greys (226–229), a component at a time.
    float lastRed[4], lastGreen[4], lastBlue[4];
};

void BuildDitherPalette(DitherPalette* palette);
