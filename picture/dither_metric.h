// How far apart two nearby colours look, as a quadratic form in linear
// light, and the palette colour nearest to a target in such a form.
#pragma once

#include "dither_palette.h"

// A symmetric 3 x 3 matrix: xx, yy, zz, xy, xz, yz.
struct Symmetric {
    float m[6];
};

// JᵀJ, J the Jacobian of CIELAB at `colour`: for a small linear-light
// difference e there, eᵀ JᵀJ e is the square of its Delta E*ab.
Symmetric PerceptualMetric(LinearColour colour);

// a times (x, y, z).
inline void Times(const Symmetric& a, const float v[3], float product[3])
{
    product[0] = a.m[0] * v[0] + a.m[3] * v[1] + a.m[4] * v[2];
    product[1] = a.m[3] * v[0] + a.m[1] * v[1] + a.m[5] * v[2];
    product[2] = a.m[4] * v[0] + a.m[5] * v[1] + a.m[2] * v[2];
}

// The inverse of a positive definite a.
Symmetric Inverse(const Symmetric& a);

// The entry among 0–229 nearest to `target` in the form A (positive
// definite): the least (q - t)ᵀ A (q - t). It is looked for among the cube's
// entries around the target, every grey and the last four colours; on the
// quality benchmark's pictures that finds the nearest of all but about 2 in
// 100 times, when another nearly as near is taken.
int NearestInMetric(const DitherPalette& palette, const Symmetric& a, const float target[3]);
