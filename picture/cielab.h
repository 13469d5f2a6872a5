// CIELAB (D65 white) of linear-light sRGB colours: the space in which the
// dither judges how far apart two colours look.
#pragma once

#include "linear_colour.h"

struct LabColour {
    float lightness;  // L*, 0 … 100
    float a;
    float b;
};

LabColour LabFromLinear(LinearColour colour);
