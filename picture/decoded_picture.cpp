/*
 * Judges declared sizes, allocates a picture's unpadded rows and frees its buffers; callers check
 * the size first, since AllocateSamples does not.
 */
#include <cstdlib>

#include "format_decoders.h"

void FreeDecodedPicture(DecodedPicture* picture)
{
    free(picture->samples);
    free(picture->iccProfile);
    *picture = DecodedPicture{};
}

DecodeOutcome DeclaredSizeOutcome(int64_t width, int64_t height)
{
    if (width < 1 || height < 1) return kNotAPicture;
    return PictureSizeAllowed(width, height) ? kDecoded : kPictureTooLarge;
}

// A size of 0 by 0, as when no header was read, gives kNotAPicture; only an oversized claim
// outranks the damage.
DecodeOutcome DamagedOutcome(int64_t width, int64_t height)
{
    return DeclaredSizeOutcome(width, height) == kPictureTooLarge ? kPictureTooLarge : kNotAPicture;
}

int SamplesPerPixel(SampleLayout layout)
{
    switch (layout) {
    case kSamplesGrey: return 1;
    case kSamplesGreyAlpha: return 2;
    case kSamplesRgb: return 3;
    case kSamplesRgba: return 4;
    case kSamplesCmyk: return 4;
    }
    return 4;
}

DecodeOutcome AllocateSamples(DecodedPicture* picture, int width, int height, SampleLayout layout, int bitsPerSample)
{
    // Widened before multiplying, so int's range does not limit it: 100 RGB pixels at 16 bits take
    // 100 * 3 * 2 = 600 bytes.
    size_t rowBytes = size_t(width) * size_t(SamplesPerPixel(layout)) * size_t(bitsPerSample / 8);
    uint8_t* samples = static_cast<uint8_t*>(malloc(rowBytes * size_t(height)));
    if (!samples) return kDecodeOutOfMemory;
    // The profile fields stay untouched, because DecodePng fills them before this call.
    picture->samples = samples;
    picture->width = width;
    picture->height = height;
    picture->layout = layout;
    picture->bitsPerSample = bitsPerSample;
    picture->rowBytes = rowBytes;
    picture->scaleEighths = 8;
    picture->storedWidth = width;
    picture->storedHeight = height;
    picture->orientation = 1;
    return kDecoded;
}
