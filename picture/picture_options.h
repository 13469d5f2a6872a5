// What the command line asks of the picture path.
#pragma once

#include <cstdint>

enum FitMode {
    kFitNone,  // the exact conversion's checks: 160 x 160, 8 bits per pixel
    kFitCrop,  // a square (the centred one of side min(w, h) unless given), made 160 x 160
    kFitPad,   // the whole picture, its longer side 160, centred on the background
};

// The square that kFitCrop takes, in the upright picture's pixels (after its
// EXIF orientation): its left and top edges and its side.
struct PictureSquare {
    int left;
    int top;
    int side;  // kCentredSquareSide: the centred square of side min(w, h)
};
const int kCentredSquareSide = 0;
const PictureSquare kCentredSquare = {0, 0, kCentredSquareSide};

struct PictureOptions {
    FitMode fit;
    uint8_t background[3];  // red, green, blue as sRGB bytes (--background=#RRGGBB), white unless given
    bool dither;
    bool preview;
    PictureSquare square;   // --square=LEFT,TOP,SIDE (only with kFitCrop)
};
