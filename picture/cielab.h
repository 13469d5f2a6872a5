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

// How CIELAB changes with a small change of the linear colour at `colour`:
// jacobian[i][j] is the change of L*, a* or b* (i) per unit of red, green or
// blue (j).
void LabJacobian(LinearColour colour, float jacobian[3][3]);
