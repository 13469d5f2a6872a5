#include "dither_metric.h"

#include "cielab.h"
#include "dither_vector.h"

Symmetric PerceptualMetric(LinearColour colour)
{
    float j[3][3];
    LabJacobian(colour, j);
    const int rows[6] = {0, 1, 2, 0, 0, 1}, columns[6] = {0, 1, 2, 1, 2, 2};
    Symmetric m;
    for (int e = 0; e < 6; ++e)
        m.m[e] = j[0][rows[e]] * j[0][columns[e]] + j[1][rows[e]] * j[1][columns[e]] + j[2][rows[e]] * j[2][columns[e]];
    return m;
}

Symmetric Inverse(const Symmetric& a)
{
    const float xx = a.m[0], yy = a.m[1], zz = a.m[2], xy = a.m[3], xz = a.m[4], yz = a.m[5];
    // the cofactors
    float cxx = yy * zz - yz * yz, cyy = xx * zz - xz * xz, czz = xx * yy - xy * xy;
    float cxy = xz * yz - xy * zz, cxz = xy * yz - xz * yy, cyz = xy * xz - xx * yz;
    float inverseDeterminant = 1.0f / (xx * cxx + xy * cxy + xz * cxz);
    return {{cxx * inverseDeterminant, cyy * inverseDeterminant, czz * inverseDeterminant, cxy * inverseDeterminant,
             cxz * inverseDeterminant, cyz * inverseDeterminant}};
}

namespace {

// The lower of the two neighbouring cube levels around v (the lowest or the
// highest box when v is past the cube).
int LowerLevel(const DitherPalette& p, float v)
{
    int level = 0;
    for (int i = 1; i + 1 < kLevels; ++i) level += v >= p.level[i];
    return level;
}

}  // namespace

// The cube's entries: the red and green levels on either side of the target,
// four pairs, and for each pair the best blue level, found exactly: the
// score is a parabola in blue, A_zz (b - vertex)² plus what does not depend
// on b, so its least value among the levels is at the level nearest the
// vertex. The four pairs go together as one vector. The greys likewise lie
// on a line, along which the score is a parabola; the best grey is the one
// nearest its vertex. Then the last four colours, as one vector. The score,
// (q - t)ᵀ A (q - t) less tᵀ A t, is qᵀ A q - 2 β·q with β = A t.
int NearestInMetric(const DitherPalette& p, const Symmetric& a, const float target[3])
{
    float beta[3];
    Times(a, target, beta);
    const Floats4 xx = Splat4(a.m[0]), yy = Splat4(a.m[1]), zz = Splat4(a.m[2]), xy2 = Splat4(2 * a.m[3]),
                  xz2 = Splat4(2 * a.m[4]), yz2 = Splat4(2 * a.m[5]);
    const Floats4 beta2x = Splat4(2 * beta[0]), beta2y = Splat4(2 * beta[1]), beta2z = Splat4(2 * beta[2]);

    int lowRed = LowerLevel(p, target[0]), lowGreen = LowerLevel(p, target[1]);
    const Floats4 red = {p.level[lowRed], p.level[lowRed], p.level[lowRed + 1], p.level[lowRed + 1]};
    const Floats4 green = {p.level[lowGreen], p.level[lowGreen + 1], p.level[lowGreen], p.level[lowGreen + 1]};
    Floats4 vertex = (Splat4(beta[2]) - Splat4(a.m[4]) * red - Splat4(a.m[5]) * green) * Splat4(1.0f / a.m[2]);
    Ints4 blueLevel = {0, 0, 0, 0};
    for (int v = 0; v + 1 < kLevels; ++v) blueLevel -= vertex > Splat4(p.midpoint[v]);
    const Floats4 blue = {p.level[blueLevel[0]], p.level[blueLevel[1]], p.level[blueLevel[2]], p.level[blueLevel[3]]};
    Floats4 cube = xx * red * red + yy * green * green + xy2 * red * green - beta2x * red - beta2y * green +
                   zz * blue * (blue - 2 * vertex);
    int lane = 0;
    for (int i = 1; i < 4; ++i)
        if (cube[i] < cube[lane]) lane = i;
    int best = p.cubeEntry[lowRed + lane / 2][lowGreen + lane % 2][blueLevel[lane]];
    float bestScore = cube[lane];

    // A grey g has the score g² (the sum of A) - 2 g (the sum of β).
    float sumA = a.m[0] + a.m[1] + a.m[2] + 2 * (a.m[3] + a.m[4] + a.m[5]), sumBeta = beta[0] + beta[1] + beta[2];
    float greyVertex = sumBeta / sumA;
    int grey = 0;
    while (grey + 1 < kGreys && greyVertex > p.greyMidpoint[grey]) ++grey;
    float g = p.grey[grey], greyScore = g * (g * sumA - 2 * sumBeta);
    if (greyScore < bestScore) {
        bestScore = greyScore;
        best = p.greyEntry[grey];
    }

    const Floats4 r = Load4(p.lastRed), gr = Load4(p.lastGreen), b = Load4(p.lastBlue);
    Floats4 last = xx * r * r + yy * gr * gr + zz * b * b + xy2 * r * gr + xz2 * r * b + yz2 * gr * b - beta2x * r -
                   beta2y * gr - beta2z * b;
    // Seldom is one of them nearer, so whether any is comes first.
    Ints4 nearer = last < Splat4(bestScore);
    if ((nearer[0] | nearer[1] | nearer[2] | nearer[3]) == 0) return best;
    for (int i = 0; i < 4; ++i)
        if (last[i] < bestScore) {
            bestScore = last[i];
            best = kFirstLastColour + i;
        }
    return best;
}
