#include "cielab.h"

#include <cmath>

namespace {

// D65 white in XYZ, Y = 1: the sums of the rows of the matrix below.
const float kWhiteX = 0.95047f;
const float kWhiteZ = 1.08883f;

const float kBreak = 216.0f / 24389.0f;  // (6/29)^3
const float kSlopeNearBlack = 24389.0f / 27.0f / 116.0f;

// linear sRGB to XYZ
const float kToXyz[3][3] = {
    {0.4124564f, 0.3575761f, 0.1804375f},
    {0.2126729f, 0.7151522f, 0.0721750f},
    {0.0193339f, 0.1191920f, 0.9503041f},
};

// CIELAB's companding: a cube root, with a straight line near black.
float LabCompand(float t) { return t > kBreak ? std::cbrt(t) : t * kSlopeNearBlack + 16.0f / 116.0f; }

float LabCompandSlope(float t)
{
    if (t <= kBreak) return kSlopeNearBlack;
    float root = std::cbrt(t);
    return 1.0f / (3.0f * root * root);
}

}  // namespace

LabColour LabFromLinear(LinearColour c)
{
    float x = kToXyz[0][0] * c.red + kToXyz[0][1] * c.green + kToXyz[0][2] * c.blue;
    float y = kToXyz[1][0] * c.red + kToXyz[1][1] * c.green + kToXyz[1][2] * c.blue;
    float z = kToXyz[2][0] * c.red + kToXyz[2][1] * c.green + kToXyz[2][2] * c.blue;
    float fx = LabCompand(x / kWhiteX), fy = LabCompand(y), fz = LabCompand(z / kWhiteZ);
    return LabColour{116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

void LabJacobian(LinearColour c, float jacobian[3][3])
{
    const float rgb[3] = {c.red, c.green, c.blue};
    const float white[3] = {kWhiteX, 1.0f, kWhiteZ};
    // d f(X / Xn) / d channel, and likewise for Y and Z
    float slopes[3][3];
    for (int i = 0; i < 3; ++i) {
        float t = (kToXyz[i][0] * rgb[0] + kToXyz[i][1] * rgb[1] + kToXyz[i][2] * rgb[2]) / white[i];
        float slope = LabCompandSlope(t) / white[i];
        for (int j = 0; j < 3; ++j) slopes[i][j] = slope * kToXyz[i][j];
    }
    for (int j = 0; j < 3; ++j) {
        jacobian[0][j] = 116.0f * slopes[1][j];
        jacobian[1][j] = 500.0f * (slopes[0][j] - slopes[1][j]);
        jacobian[2][j] = 200.0f * (slopes[1][j] - slopes[2][j]);
    }
}
