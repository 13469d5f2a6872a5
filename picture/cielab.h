// How the dither judges how far apart two colours look: CIELAB (D65 white)
// of linear-light sRGB colours, to first order.
#pragma once

#include "linear_colour.h"

// How CIELAB changes with a small change of the linear colour at `colour`:
// jacobian[i][j] is the change of L*, a* or b* (i) per unit of red, green or
// blue (j).
void LabJacobian(LinearColour colour, float jacobian[3][3]);
