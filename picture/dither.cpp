#include "dither.h"

#include <cstdlib>

#include "dither_blur.h"
#include "dither_diffusion.h"
#include "dither_search.h"

namespace {

struct DitherSetting {
    DitherPalette palette;
    BlurKernel kernel;
    Symmetric metric[kFittedPixels];  // at each position of the blurred original
    Vector3 blurred[kFittedPixels];  // then the search's to set up with
    Vector3 scratch[kFittedPixels];
};

}  // namespace

// Error diffusion first, for a good start, then the search, which only ever
// makes the picture look nearer the original. Both judge colours by the
// perceptual metric of the original as seen blurred.
bool DitherToPalmColours(const LinearColour fitted[kFittedPixels], uint8_t indices[kPixelBytes])
{
    DitherSetting* setting = static_cast<DitherSetting*>(std::malloc(sizeof(DitherSetting)));
    if (setting == nullptr) return false;
    BuildDitherPalette(&setting->palette);
    BuildBlurKernel(&setting->kernel);
    for (int i = 0; i < kFittedPixels; ++i) setting->blurred[i] = {{fitted[i].red, fitted[i].green, fitted[i].blue}};
    BlurPicture(setting->blurred, setting->scratch);
    for (int i = 0; i < kFittedPixels; ++i) {
        const Vector3& b = setting->blurred[i];
        setting->metric[i] = PerceptualMetric({b.v[0], b.v[1], b.v[2]});
    }
    DiffuseError(fitted, setting->palette, setting->metric, indices);
    bool searched = SearchDither(fitted, setting->palette, setting->kernel, setting->metric, indices, setting->blurred,
                                 setting->scratch);
    std::free(setting);
    return searched;
}
