#include "dither_diffusion.h"

#include <cstring>

namespace {

// How far past the colour cube a pixel's aim may go. Clamped to the cube
// itself, the negative error near black is thrown away and dark colours come
// out too light; unclamped, the error left at the edge of one area can set
// off a run of far-apart colours across the next that feeds itself.
const float kOvershoot = 0.05f;

float ClampNearCube(float v) { return v < -kOvershoot ? -kOvershoot : (v > 1.0f + kOvershoot ? 1.0f + kOvershoot : v); }

void AddScaled(LinearColour* to, LinearColour error, float weight)
{
    to->red += error.red * weight;
    to->green += error.green * weight;
    to->blue += error.blue * weight;
}

}  // namespace

// Each row runs the other way from the last, so the error does not drift to
// one side. The colour a pixel aims for (its own plus the error it received)
// is clamped to a little past the cube.
void DiffuseError(const LinearColour fitted[kFittedPixels], const DitherPalette& palette,
                  const Symmetric metric[kFittedPixels], uint8_t indices[kPixelBytes])
{
    // Two rows of received error, with a pixel of margin on each side.
    const int kErrorRow = kBitmapWidth + 2;
    LinearColour errors[2 * kErrorRow] = {};
    LinearColour* current = errors + 1;
    LinearColour* next = errors + kErrorRow + 1;
    for (int y = 0; y < kBitmapHeight; ++y) {
        bool leftToRight = y % 2 == 0;
        int step = leftToRight ? 1 : -1;
        for (int i = 0; i < kBitmapWidth; ++i) {
            int x = leftToRight ? i : kBitmapWidth - 1 - i;
            const LinearColour& source = fitted[y * kBitmapWidth + x];
            LinearColour wanted{ClampNearCube(source.red + current[x].red), ClampNearCube(source.green + current[x].green),
                                ClampNearCube(source.blue + current[x].blue)};
            float aim[3] = {wanted.red, wanted.green, wanted.blue};
            int chosen = NearestInMetric(palette, metric[y * kBitmapWidth + x], aim);
            indices[y * kRowBytes + x] = static_cast<uint8_t>(chosen);
            const LinearColour& made = palette.linear[chosen];
            LinearColour error{wanted.red - made.red, wanted.green - made.green, wanted.blue - made.blue};
            AddScaled(&current[x + step], error, 7.0f / 16.0f);
            AddScaled(&next[x - step], error, 3.0f / 16.0f);
            AddScaled(&next[x], error, 5.0f / 16.0f);
            AddScaled(&next[x + step], error, 1.0f / 16.0f);
        }
        LinearColour* done = current;
        current = next;
        next = done;
        std::memset(next - 1, 0, kErrorRow * sizeof(LinearColour));
    }
}
