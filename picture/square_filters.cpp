// Gaussian filters of square pixels: square_filters.h says what they are.
#include "square_filters.h"

#include <cmath>
#include <cstring>

#include "portable_math.h"

namespace {

// Turns Gaussian-over-square weights into per-pixel tables and applies them to a plane in two
// one-dimensional passes. BuildAxisTable integrates through Erf and must have filled a table
// before AddFiltered spreads pixels through it onto nodes. BuildInterpolation prepares the way
// back, from coarse nodes to finer points.
constexpr double kSqrtHalf = 0.70710678118654752;

// The integral over a unit square's side centred at distance d of the unit
// Gaussian of sigma.
double SquareUnderGaussian(double d, double sigma)
{
    if (sigma == 0) return d > -0.5 && d < 0.5 ? 1.0 : 0.0;
    double scale = kSqrtHalf / sigma;
    return 0.5 * (Erf((d + 0.5) * scale) - Erf((d - 0.5) * scale));
}

}  // namespace

void BuildAxisTable(double sigma, int spacing, int nodes, double reach, AxisTable* table)
{
    // `weights` has kSide slots, so nodes must not exceed kSide.
    double radius = 0.5 + reach * sigma;
    for (int p = 0; p < kSide; ++p) {
        double weights[kSide] = {};
        // p, its images in the edges (… c b a | a b c …) and theirs
        const double images[5] = {p - 2.0 * kSide, -1.0 - p, static_cast<double>(p), 2.0 * kSide - 1 - p, p + 2.0 * kSide};
        // each image's weights at the nodes within its reach (a node more
        // each side, the reach tested exactly), added image by image
        for (double image : images) {
            // Inverts the node position formula: with spacing 2, image 5 and radius 2.5, low is 0
            // and high 4, and the exact test keeps nodes 1 to 3.
            const int low = static_cast<int>(std::floor((image - radius + 0.5) / spacing - 0.5)) - 1;
            const int high = static_cast<int>(std::floor((image + radius + 0.5) / spacing - 0.5)) + 1;
            for (int i = low < 0 ? 0 : low; i <= high && i < nodes; ++i) {
                double at = (i + 0.5) * spacing - 0.5;
                if (std::fabs(at - image) <= radius) weights[i] += SquareUnderGaussian(at - image, sigma);
            }
        }
        // Zero ends are trimmed, but one node remains even if all weights are zero.
        int first = 0, last = nodes - 1;
        while (first < last && weights[first] == 0) ++first;
        while (last > first && weights[last] == 0) --last;
        table->first[p] = static_cast<int16_t>(first);
        table->count[p] = static_cast<int16_t>(last - first + 1);
        // The count is stored unclamped and AddFiltered reads that many taps, so the span must fit
        // kMaxTaps (see FitsTaps).
        for (int i = 0; i < kMaxTaps; ++i) table->tap[p][i] = i <= last - first ? static_cast<float>(weights[first + i]) : 0.0f;
    }
}

double Erf(double x)
{
    // The polynomial serves x >= 0 only; erf is odd, so the sign returns at the end.
    double a = x < 0 ? -x : x;
    double t = 1.0 / (1.0 + 0.3275911 * a);
    double poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
    double value = 1.0 - poly * PortableExp(-a * a);
    return x < 0 ? -value : value;
}

void BuildInterpolation(int fineSpacing, int fineNodes, int coarseSpacing, Interpolation* to)
{
    int coarseNodes = kSide / coarseSpacing;
    for (int i = 0; i < fineNodes; ++i) {
        double at = (i + 0.5) * fineSpacing - 0.5;
        // Position in coarse steps from coarse node 0: from spacing 1 to 4, pixel 3 gives (3 -
        // 1.5) / 4 = 0.375.
        double t = (at - (0.5 * coarseSpacing - 0.5)) / coarseSpacing;
        int j = static_cast<int>(std::floor(t));
        double f = t - j;
        if (j < 0) {
            j = 0;
            f = 0;
        } else if (j >= coarseNodes - 1) {
            // Ending at the second last node with fraction 1 keeps node j + 1 readable for
            // AtPixel; this needs two coarse nodes or more.
            j = coarseNodes - 2;
            f = 1;
        }
        to->node[i] = static_cast<int16_t>(j);
        to->fraction[i] = static_cast<float>(f);
    }
}

void AddFiltered(const float* plane, const AxisTable& axis, int nodes, float weight, float* rows, float* to)
{
    // Only the scratch is cleared; `to` accumulates over calls, so the caller must initialise it.
    std::memset(rows, 0, sizeof(float) * kSide * nodes);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            float v = plane[y * kSide + x];
            float* row = rows + y * nodes + axis.first[x];
            for (int k = 0; k < axis.count[x]; ++k) row[k] += axis.tap[x][k] * v;
        }
    // The same table now serves y, spreading each filtered row over its node rows.
    for (int y = 0; y < kSide; ++y)
        for (int k = 0; k < axis.count[y]; ++k) {
            float w = weight * axis.tap[y][k];
            float* out = to + (axis.first[y] + k) * nodes;
            const float* row = rows + y * nodes;
            for (int x = 0; x < nodes; ++x) out[x] += w * row[x];
        }
}

