#include "cielab.h"

#include <cstdint>
#include <cstring>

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

// t^(1/3) for t in CIELAB's range: a first guess from the float's bits
// (its exponent divided by three), then Newton's steps, each squaring the
// relative error (3.5 % to 1e-3 to 2e-6 to the float's own). glibc's cbrtf
// took about 120 instructions a call, 8 % of the dither's; this, about 20.
float CubeRoot(float t)
{
    uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = bits / 3 + 709921077u;
    float root;
    std::memcpy(&root, &bits, sizeof root);
    for (int step = 0; step < 3; ++step) root = (2.0f * root + t / (root * root)) * (1.0f / 3.0f);
    return root;
}

// The slope of CIELAB's companding: of a cube root, with a straight line
// near black.
float LabCompandSlope(float t)
{
    if (t <= kBreak) return kSlopeNearBlack;
    float root = CubeRoot(t);
    return 1.0f / (3.0f * root * root);
}

}  // namespace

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
