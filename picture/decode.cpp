/*
 * Chooses a decoder by the file's leading bytes and gives the decoders their shared size checks,
 * sample buffer and clean-up. DecodePicture empties *picture before any decoder runs, so an
 * unrecognised file leaves nothing to free. DecodeBmp shows the order: DeclaredSizeOutcome on the
 * header's size, then AllocateSamples, then FreeDecodedPicture if a later step fails.
 */
#include "decode.h"

#include <cstdlib>
#include <cstring>

#include "format_decoders.h"
#include "palm_format.h"

namespace {

bool StartsWith(const uint8_t* bytes, size_t size, const char* signature, size_t length)
{
    // The length is tested first, so that memcmp never reads past the end of a short file.
    return size >= length && memcmp(bytes, signature, length) == 0;
}

}  // namespace

DecodeOutcome DecodePicture(const uint8_t* bytes, size_t size, FitMode fit, DecodedPicture* picture, int squareSide)
{
    *picture = DecodedPicture{};
    // Each signature is the format's own; a file is recognised by them
    // alone, whatever its name says.
    if (StartsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8)) return DecodePng(bytes, size, picture);
    if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) return DecodeJpeg(bytes, size, fit, squareSide, picture);
    if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6))
        return DecodeGif(bytes, size, picture);
    if (StartsWith(bytes, size, "BM", 2)) return DecodeBmp(bytes, size, picture);
    return kNotAPicture;
}

int ShrinkEighths(int storedWidth, int storedHeight, FitMode fit, int squareSide)
{
    if (fit == kFitNone) return 8;
    // The side the fit maps to 160 keeps at least twice that many samples.
    const int64_t kMinimumShrunkSide = 2 * kBitmapWidth;
    int64_t shorter = storedWidth < storedHeight ? storedWidth : storedHeight;
    int64_t longer = storedWidth + int64_t(storedHeight) - shorter;
    int64_t mapped = fit == kFitPad ? longer : squareSide != kCentredSquareSide ? squareSide : shorter;
    // Smallest scale first, so the first to pass shrinks most. A centred crop of 2000 × 1500 maps
    // 1500: 1/8 leaves 188 samples, too few, and 2/8 leaves 375, so 2 is returned.
    for (int eighths = 1; eighths < 8; eighths *= 2)
        if ((mapped * eighths + 7) / 8 >= kMinimumShrunkSide) return eighths;
    return 8;
}

void FreeDecodedPicture(DecodedPicture* picture)
{
    free(picture->samples);
    free(picture->iccProfile);
    *picture = DecodedPicture{};
}

DecodeOutcome DeclaredSizeOutcome(int64_t width, int64_t height)
{
    // Tested first because PictureSizeAllowed refuses these sizes too, and they would be reported
    // as too large.
    if (width < 1 || height < 1) return kNotAPicture;
    return PictureSizeAllowed(width, height) ? kDecoded : kPictureTooLarge;
}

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
    size_t rowBytes = size_t(width) * size_t(SamplesPerPixel(layout)) * size_t(bitsPerSample / 8);
    if (!AwaitMemory(rowBytes * size_t(height))) return kDecodeOutOfMemory;
    uint8_t* samples = static_cast<uint8_t*>(malloc(rowBytes * size_t(height)));
    if (!samples) return kDecodeOutOfMemory;
    // The picture is changed only once the memory is had; its profile and cmykInverted stay as
    // they were.
    picture->samples = samples;
    picture->width = width;
    picture->height = height;
    picture->layout = layout;
    picture->bitsPerSample = bitsPerSample;
    picture->rowBytes = rowBytes;
    // Defaults for an unshrunk, upright picture: a decoder with other values must set them after
    // this call.
    picture->scaleEighths = 8;
    picture->storedWidth = width;
    picture->storedHeight = height;
    picture->orientation = 1;
    return kDecoded;
}
