#include "dither_search.h"

#include <cstdlib>
#include <cstring>

#include "dither_vector.h"

// The measure minimised: the blur of (output - original) in linear light,
// each position's error e weighted by the perceptual metric M there, eᵀ M e
// (the square of its Delta E*ab, to first order), summed. Changing pixel p by
// d (the difference of two palette colours) changes it by 2 c·d + dᵀ A d,
// where c sums the weighted errors M e around p and A the metrics around p,
// each times the blur's weight (squared for A); so the best colour for p is
// the one nearest a target in the form A, and a change updates the errors
// within the blur's reach only (direct binary search, after Analoui and
// Allebach, with colours).

namespace {

const int kSide = kBlurSide;
const int kWindow = kBlurTaps * kBlurTaps;
// Passes over the picture at most. Each costs about a millisecond, and the
// gain falls fast: on the quality benchmark, the mean error against
// ImageMagick's is 0.66 of it after the error diffusion alone, then 0.56,
// 0.51, 0.49 after one, two, three passes, and 0.47 after ten (most pictures
// stop changing by then). Two leave room in the time a 12-megapixel photo
// may take as a whole, of which the JPEG's decoding is most.
const int kMaxPasses = 2;
// A change must lower the measure (in squared Delta E*ab, summed over the
// picture) by more than this: less is invisible, and rounding must not make
// two colours take turns for ever.
const float kLeastGain = 1e-3f;

struct SearchState {
    float weighted[kFittedPixels][4];      // M e, and a fourth lane for whole vectors
    Symmetric pixelMetric[kFittedPixels];  // A of each pixel
    Symmetric inverse[kFittedPixels];      // and its inverse
    // The blur's weights around a pixel away from the edges, each four
    // times over for whole vectors, row by row.
    float inside[kWindow][4];
    uint8_t dirty[2][kFittedPixels];  // pixels to visit in this pass and the next
};

// Whether the blur of pixel (x, y) stays on the picture, so that its weights
// are the same as everywhere inside.
bool Inside(int x, int y)
{
    return x >= kBlurRadius && y >= kBlurRadius && x < kSide - kBlurRadius && y < kSide - kBlurRadius;
}

// A's sums along one side, each pixel's weight² M: at pixel `at`, the
// `p`-th along its row (`step` 1) or its column (`step` kSide), where the
// taps can reach past the picture.
Symmetric SumAtEdge(const BlurKernel& kernel, const Symmetric from[kFittedPixels], int at, int p, int step)
{
    Symmetric sum{};
    int first, last;
    BlurTaps(p, &first, &last);
    for (int j = first; j <= last; ++j) {
        float w = kernel.weight[p][j] * kernel.weight[p][j];
        const Symmetric& m = from[at + (j - kBlurRadius) * step];
        for (int e = 0; e < 6; ++e) sum.m[e] += w * m.m[e];
    }
    return sum;
}

// Away from the edges every pixel has the middle's weights, and there the
// sums run over plain float arrays, which the compiler turns into vector
// instructions (the same sums in the same order): A's sums took about 5.4
// million instructions a picture before, 1.0 after, of the dither's 69.
const int kSymmetricFloats = 6;
static_assert(sizeof(Symmetric) == kSymmetricFloats * sizeof(float), "six packed floats");

void SumAlongRows(const BlurKernel& kernel, const float middleSquared[kBlurTaps], const Symmetric from[kFittedPixels],
                  Symmetric to[kFittedPixels])
{
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kBlurRadius; ++x) {
            to[y * kSide + x] = SumAtEdge(kernel, from, y * kSide + x, x, 1);
            int right = kSide - 1 - x;
            to[y * kSide + right] = SumAtEdge(kernel, from, y * kSide + right, right, 1);
        }
        const float* in = &from[y * kSide].m[0];
        float* out = &to[y * kSide].m[0];
        for (int i = kSymmetricFloats * kBlurRadius; i < kSymmetricFloats * (kSide - kBlurRadius); ++i) {
            float sum = 0;
            for (int j = 0; j < kBlurTaps; ++j) sum += middleSquared[j] * in[i + kSymmetricFloats * (j - kBlurRadius)];
            out[i] = sum;
        }
    }
}

void SumAlongColumns(const BlurKernel& kernel, const float middleSquared[kBlurTaps], const Symmetric from[kFittedPixels],
                     Symmetric to[kFittedPixels])
{
    for (int y = 0; y < kSide; ++y) {
        if (y < kBlurRadius || y >= kSide - kBlurRadius) {
            for (int x = 0; x < kSide; ++x) to[y * kSide + x] = SumAtEdge(kernel, from, y * kSide + x, y, kSide);
            continue;
        }
        const float* in = &from[(y - kBlurRadius) * kSide].m[0];
        float* out = &to[y * kSide].m[0];
        for (int i = 0; i < kSymmetricFloats * kSide; ++i) {
            float sum = 0;
            for (int j = 0; j < kBlurTaps; ++j) sum += middleSquared[j] * in[i + j * kSymmetricFloats * kSide];
            out[i] = sum;
        }
    }
}

void Setup(const LinearColour fitted[kFittedPixels], const DitherPalette& palette, const BlurKernel& kernel,
           const Symmetric metric[kFittedPixels], const uint8_t indices[kPixelBytes], SearchState* s,
           Vector3 error[kFittedPixels], Vector3 scratch[kFittedPixels])
{
    for (int i = 0; i < kFittedPixels; ++i) {
        const LinearColour& c = palette.linear[indices[i]];
        error[i] = {{c.red - fitted[i].red, c.green - fitted[i].green, c.blue - fitted[i].blue}};
    }
    BlurPicture(error, scratch);
    for (int i = 0; i < kFittedPixels; ++i) {
        Times(metric[i], error[i].v, s->weighted[i]);
        s->weighted[i][3] = 0;
    }

    // A = the sum of weight² M around each pixel, the weights being a row's
    // times a column's: along the rows first, then along the columns. The
    // sums along the rows are kept where the inverses go, until those are
    // worked out, and the caller's buffers do for the blur of the error: the
    // dither touches 2.9 MB a picture instead of 4.2 (a fresh page costs
    // about 3 microseconds here; make bench's dither time fell by a fifth).
    float middleSquared[kBlurTaps];
    for (int j = 0; j < kBlurTaps; ++j) middleSquared[j] = kernel.weight[kSide / 2][j] * kernel.weight[kSide / 2][j];
    Symmetric* alongRows = s->inverse;
    SumAlongRows(kernel, middleSquared, metric, alongRows);
    SumAlongColumns(kernel, middleSquared, alongRows, s->pixelMetric);
    for (int i = 0; i < kFittedPixels; ++i) s->inverse[i] = Inverse(s->pixelMetric[i]);

    const float* middle = kernel.weight[kSide / 2];
    for (int jy = 0; jy < kBlurTaps; ++jy)
        for (int jx = 0; jx < kBlurTaps; ++jx)
            for (int lane = 0; lane < 4; ++lane) s->inside[jy * kBlurTaps + jx][lane] = middle[jy] * middle[jx];
    std::memset(s->dirty[0], 1, sizeof s->dirty[0]);
    std::memset(s->dirty[1], 0, sizeof s->dirty[1]);
}

// c: the weighted errors around pixel (x, y), each times the blur's weight.
Floats4 PullAt(const BlurKernel& kernel, const SearchState& s, int x, int y)
{
    Floats4 sum = Splat4(0);
    if (Inside(x, y)) {
        for (int jy = 0; jy < kBlurTaps; ++jy) {
            const float* row = s.weighted[(y - kBlurRadius + jy) * kSide + x - kBlurRadius];
            for (int jx = 0; jx < kBlurTaps; ++jx)
                sum += Load4(s.inside[jy * kBlurTaps + jx]) * Load4(row + 4 * jx);
        }
        return sum;
    }
    int firstX, lastX, firstY, lastY;
    BlurTaps(x, &firstX, &lastX);
    BlurTaps(y, &firstY, &lastY);
    for (int jy = firstY; jy <= lastY; ++jy) {
        const int rowStart = (y - kBlurRadius + jy) * kSide + x - kBlurRadius;  // may be off the picture; the taps are not
        Floats4 rowSum = Splat4(0);
        for (int jx = firstX; jx <= lastX; ++jx) rowSum += Splat4(kernel.weight[x][jx]) * Load4(s.weighted[rowStart + jx]);
        sum += Splat4(kernel.weight[y][jy]) * rowSum;
    }
    return sum;
}

// The palette entry that lowers the measure most at pixel (x, y), or
// `current` when none lowers it by kLeastGain.
int BestColour(const DitherPalette& palette, const BlurKernel& kernel, const SearchState& s, int x, int y, int current)
{
    Floats4 pull = PullAt(kernel, s, x, y);
    const float c[3] = {pull[0], pull[1], pull[2]};
    // Changing to q changes the measure by (q - t)ᵀ A (q - t) less the same
    // for the current colour, with the target t = q_current - A⁻¹ c.
    const LinearColour& now = palette.linear[current];
    float step[3], target[3];
    Times(s.inverse[y * kSide + x], c, step);
    target[0] = now.red - step[0];
    target[1] = now.green - step[1];
    target[2] = now.blue - step[2];
    const Symmetric& a = s.pixelMetric[y * kSide + x];
    int best = NearestInMetric(palette, a, target);
    if (best == current) return current;
    // The change itself, 2 c·d + dᵀ A d, worked out directly: the scores'
    // difference is their rounding's.
    const LinearColour& to = palette.linear[best];
    float d[3] = {to.red - now.red, to.green - now.green, to.blue - now.blue}, ad[3];
    Times(a, d, ad);
    float change = 0;
    for (int i = 0; i < 3; ++i) change += d[i] * (ad[i] + 2 * c[i]);
    return change < -kLeastGain ? best : current;
}

void ChangePixel(const DitherPalette& palette, const BlurKernel& kernel, const Symmetric metric[kFittedPixels],
                 SearchState* s, int x, int y, int from, int to)
{
    const LinearColour &a = palette.linear[from], &b = palette.linear[to];
    float d[3] = {b.red - a.red, b.green - a.green, b.blue - a.blue};
    int firstX, lastX, firstY, lastY;
    BlurTaps(x, &firstX, &lastX);
    BlurTaps(y, &firstY, &lastY);
    for (int jy = firstY; jy <= lastY; ++jy)
        for (int jx = firstX; jx <= lastX; ++jx) {
            int at = (y - kBlurRadius + jy) * kSide + x - kBlurRadius + jx;
            float md[3], w = kernel.weight[y][jy] * kernel.weight[x][jx];
            Times(metric[at], d, md);
            for (int i = 0; i < 3; ++i) s->weighted[at][i] += w * md[i];
        }
    // The pixels to look at again. A change reaches as far as twice the
    // blur's reach, but past its reach it moves the best colours so little
    // (by the blur's autocorrelation, about a tenth there) that looking at
    // those again costs a third more time for nothing visible.
    for (int py = y - kBlurRadius; py <= y + kBlurRadius; ++py)
        for (int px = x - kBlurRadius; px <= x + kBlurRadius; ++px)
            if (px >= 0 && py >= 0 && px < kSide && py < kSide) s->dirty[1][py * kSide + px] = 1;
}

}  // namespace

bool SearchDither(const LinearColour fitted[kFittedPixels], const DitherPalette& palette, const BlurKernel& kernel,
                  const Symmetric metric[kFittedPixels], uint8_t indices[kPixelBytes], Vector3 work[kFittedPixels],
                  Vector3 scratch[kFittedPixels])
{
    SearchState* s = static_cast<SearchState*>(std::malloc(sizeof(SearchState)));
    if (s == nullptr) return false;
    Setup(fitted, palette, kernel, metric, indices, s, work, scratch);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        int changes = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                if (!s->dirty[0][y * kSide + x]) continue;
                int current = indices[y * kSide + x];
                int best = BestColour(palette, kernel, *s, x, y, current);
                if (best == current) continue;
                ChangePixel(palette, kernel, metric, s, x, y, current, best);
                indices[y * kSide + x] = static_cast<uint8_t>(best);
                ++changes;
            }
        if (changes == 0) break;
        std::memcpy(s->dirty[0], s->dirty[1], sizeof s->dirty[0]);
        std::memset(s->dirty[1], 0, sizeof s->dirty[1]);
    }
    std::free(s);
    return true;
}
