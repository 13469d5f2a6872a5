// Gaussian filters of a picture made of square pixels, for the dither and
// its eye models: each filter is a Gaussian convolved with the pixel's
// square, the picture's edges mirrored (… c b a | a b c …), as the measures
// of picture quality mirror them.
//
// A filter along one axis is a table: for each pixel coordinate, the weights
// of its square at the nodes of a level, nodes every `spacing` pixels (node i
// stands at the centre of its square of pixels, (i + ½) × spacing - ½). A
// wide filter kept on coarse nodes stays a few nodes wide; a field on coarse
// nodes is taken to finer points by bilinear interpolation.
#pragma once

#include <cstdint>

#include "palm_format.h"

const int kSide = kBitmapWidth;
static_assert(kBitmapWidth == kBitmapHeight && kRowBytes == kBitmapWidth, "a square, unpadded bitmap");

// erf(x) to 1.5e-7 (Abramowitz and Stegun 7.1.26), with our exp.
double Erf(double x);

// The levels of nodes a filter is kept on: every 1, 2, 4 or 8 pixels, about
// a node per sigma, which keeps its footprint a few nodes wide.
constexpr int kLevels = 4;
constexpr int kSpacing[kLevels] = {1, 2, 4, 8};
constexpr int LevelOf(double sigma) { return sigma < 2 ? 0 : sigma < 4 ? 1 : sigma < 6 ? 2 : 3; }

const int kMaxTaps = 16;

// The most nodes a filter of sigma reaching `reach` sigmas past the pixel's
// edge can touch from one pixel at a spacing (its images fold back inside).
constexpr bool FitsTaps(double sigma, int spacing, double reach)
{
    return 2 * (0.5 + reach * sigma) / spacing + 2 <= kMaxTaps;
}

struct AxisTable {
    int16_t first[kSide];  // the first node each pixel reaches
    int16_t count[kSide];
    float tap[kSide][kMaxTaps];
};

// The unit Gaussian of sigma (0: the square alone) convolved with the unit
// square, at the `nodes` nodes `spacing` pixels apart, out to `reach` sigmas
// past the pixel's edge; a pixel's mirror images add their weights to the
// nodes they reach.
void BuildAxisTable(double sigma, int spacing, int nodes, double reach, AxisTable* table);

// A point at coordinate x of a finer grid takes (1 - f) of coarse node j and
// f of node j + 1; past the outer nodes it takes the outer node's value (the
// mirrored field is level there).
struct Interpolation {
    int16_t node[kSide];
    float fraction[kSide];
};

void BuildInterpolation(int fineSpacing, int fineNodes, int coarseSpacing, Interpolation* to);

// A plane of kSide x kSide pixels filtered by one axis table along both axes
// onto a level's `nodes` x `nodes` nodes, times weight, added to `to`: first
// along the rows into `rows` (kSide x nodes floats of scratch), then down
// the columns.
void AddFiltered(const float* plane, const AxisTable& axis, int nodes, float weight, float* rows, float* to);

// A level's field at pixel (x, y), bilinearly.
inline float AtPixel(const float* field, int nodes, const Interpolation& to, int x, int y)
{
    int jx = to.node[x], jy = to.node[y];
    float fx = to.fraction[x], fy = to.fraction[y];
    const float* top = field + jy * nodes + jx;
    const float* bottom = top + nodes;
    return (1 - fy) * ((1 - fx) * top[0] + fx * top[1]) + fy * ((1 - fx) * bottom[0] + fx * bottom[1]);
}
