#include "cielab.h"

#include <cmath>

namespace {

// D65 white in XYZ, Y = 1: the sums of the rows of the matrix below.
const float kWhiteX = 0.95047f;
const float kWhiteZ = 1.08883f;

// CIELAB's companding: a cube root, with a straight line near black.
float LabCompand(float t)
{
    const float kBreak = 216.0f / 24389.0f;  // (6/29)^3
    return t > kBreak ? std::cbrt(t) : t * (24389.0f / 27.0f / 116.0f) + 16.0f / 116.0f;
}

}  // namespace

LabColour LabFromLinear(LinearColour c)
{
    float x = 0.4124564f * c.red + 0.3575761f * c.green + 0.1804375f * c.blue;
    float y = 0.2126729f * c.red + 0.7151522f * c.green + 0.0721750f * c.blue;
    float z = 0.0193339f * c.red + 0.1191920f * c.green + 0.9503041f * c.blue;
    float fx = LabCompand(x / kWhiteX), fy = LabCompand(y), fz = LabCompand(z / kWhiteZ);
    return LabColour{116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}
