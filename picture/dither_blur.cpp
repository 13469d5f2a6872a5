#include "dither_blur.h"

#include <cmath>
#include <cstring>

namespace {

// … c b a | a b c …
int Reflect(int i)
{
    while (i < 0 || i >= kBlurSide) i = i < 0 ? -1 - i : 2 * kBlurSide - 1 - i;
    return i;
}

// The Gaussian's weights, -kBlurRadius … kBlurRadius, summing to 1.
void Gaussian(float gauss[kBlurTaps])
{
    float sum = 0;
    for (int k = -kBlurRadius; k <= kBlurRadius; ++k) sum += gauss[k + kBlurRadius] = std::exp(-0.5f * k * k);
    for (int k = 0; k < kBlurTaps; ++k) gauss[k] /= sum;
}

const int kRowFloats = 3 * kBlurSide;

}  // namespace

void BuildBlurKernel(BlurKernel* kernel)
{
    float gauss[kBlurTaps];
    Gaussian(gauss);
    std::memset(kernel->weight, 0, sizeof kernel->weight);
    // The blur at x sums gauss[k] times the pixel at Reflect(x + k).
    for (int x = 0; x < kBlurSide; ++x)
        for (int k = -kBlurRadius; k <= kBlurRadius; ++k) {
            int p = Reflect(x + k);
            kernel->weight[p][x - p + kBlurRadius] += gauss[k + kBlurRadius];
        }
}

// Each output sums its neighbours, the three components of a pixel kept
// apart by taking every third float along a row, every row along a column;
// so the inner loops run over plain float arrays.
void BlurPicture(Vector3 values[kFittedPixels], Vector3 scratch[kFittedPixels])
{
    float gauss[kBlurTaps];
    Gaussian(gauss);
    float* in = &values[0].v[0];
    float* out = &scratch[0].v[0];
    static_assert(sizeof(Vector3) == 3 * sizeof(float), "pixels of three packed floats");
    for (int y = 0; y < kBlurSide; ++y) {
        const float* row = in + y * kRowFloats;
        float* to = out + y * kRowFloats;
        for (int i = 3 * kBlurRadius; i < kRowFloats - 3 * kBlurRadius; ++i) {
            float sum = 0;
            for (int k = 0; k < kBlurTaps; ++k) sum += gauss[k] * row[i + 3 * (k - kBlurRadius)];
            to[i] = sum;
        }
        for (int edge = 0; edge < 2 * kBlurRadius; ++edge) {
            int x = edge < kBlurRadius ? edge : kBlurSide - 2 * kBlurRadius + edge;
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (int k = 0; k < kBlurTaps; ++k) sum += gauss[k] * row[3 * Reflect(x + k - kBlurRadius) + c];
                to[3 * x + c] = sum;
            }
        }
    }
    for (int y = 0; y < kBlurSide; ++y) {
        float* to = in + y * kRowFloats;
        std::memset(to, 0, kRowFloats * sizeof(float));
        for (int k = 0; k < kBlurTaps; ++k) {
            const float* from = out + Reflect(y + k - kBlurRadius) * kRowFloats;
            for (int i = 0; i < kRowFloats; ++i) to[i] += gauss[k] * from[i];
        }
    }
}
