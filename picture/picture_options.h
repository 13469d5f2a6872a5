// What the command line asks of the picture path.
#pragma once

#include <cstdint>

enum FitMode {
    kFitNone,  // the exact conversion's checks: 160 x 160, 8 bits per pixel
    kFitCrop,  // the centred square of side min(w, h), made 160 x 160
    kFitPad,   // the whole picture, its longer side 160, centred on the background
};

struct PictureOptions {
    FitMode fit;
    uint8_t background[3];  // red, green, blue as sRGB bytes (--background=#RRGGBB), white unless given
    bool dither;
    bool preview;
};
