// Decoding any picture the tool takes: PNG, JPEG, GIF (the first frame) and
// BMP, recognised by their first bytes, never by their names. A decoder hands
// the fitting the picture's samples as the file means them, before any colour
// conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture_options.h"

// The largest picture taken, checked on the size a file declares before
// anything is allocated for it.
const int kMaxPictureSide = 32768;
const int64_t kMaxPicturePixels = 100000000;  // 100 megapixels

inline bool PictureSizeAllowed(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

enum SampleLayout {
    kSamplesGrey,       // 1 sample a pixel
    kSamplesGreyAlpha,  // 2
    kSamplesRgb,        // 3
    kSamplesRgba,       // 4; alpha not premultiplied
    kSamplesCmyk,       // 4; ink amounts, 0 = none, unless cmykInverted
};

struct DecodedPicture {
    int width;   // of the samples
    int height;
    // Samples per 8 stored pixels along each side: 8, or 4, 2 or 1 when a
    // JPEG was decoded at 1/2, 1/4 or 1/8 of its size. The samples cover the
    // whole stored picture; a stored pixel position x is x * scaleEighths / 8
    // in sample coordinates (libjpeg's scaled size, ceil(w * n / 8), keeps
    // the last, partial block).
    int scaleEighths;
    int storedWidth;  // the picture's size as the file declares it
    int storedHeight;
    SampleLayout layout;
    int bitsPerSample;    // 8 or 16; 16-bit samples in host byte order
    bool cmykInverted;    // Adobe's CMYK JPEG: 255 = no ink
    uint8_t* samples;     // height rows, rowBytes apart, top row first, as stored (orientation not applied)
    size_t rowBytes;
    uint8_t* iccProfile;  // the embedded ICC profile, or null
    size_t iccProfileSize;
    int orientation;      // EXIF orientation 1–8 to apply before fitting; 1 when none
};

// Samples a pixel has in each layout.
int SamplesPerPixel(SampleLayout layout);

// Frees samples and profile, and leaves the picture empty.
void FreeDecodedPicture(DecodedPicture* picture);

enum DecodeOutcome {
    kDecoded,
    kNotAPicture,      // no decoder reads it: unknown or damaged
    kCutShort,         // the file ends before the picture its headers describe
    kPictureTooLarge,  // declares a size beyond PictureSizeAllowed
    kDecodeOutOfMemory,
};

// Supplied by the front end, as AppendLog and ShowAlert are: called before
// each of the large blocks that the picture path takes for one file (the
// file's bytes, the decoded samples, a progressive JPEG's coefficients) with
// its size, and returns when the front end lets the file have that much
// more: true. A front end that converts one file at a time lets it at once;
// one that converts several at once holds a file back while the others hold
// what the machine has, and may answer false: the file is to give up as if
// memory had run out (it is converted again later). The blocks are the
// file's until its conversion returns.
bool AwaitMemory(size_t bytes);

// Decodes the file's bytes. `fit` and, for kFitCrop, `squareSide` (the side
// of the square it takes; kCentredSquareSide for the centred one) let a JPEG
// decoder shrink while it decodes (ShrinkEighths). On kDecoded the caller
// frees the picture; otherwise it is empty. The picture keeps nothing of
// `bytes`, which may be freed once it returns.
DecodeOutcome DecodePicture(const uint8_t* bytes, size_t size, FitMode fit, DecodedPicture* picture,
                            int squareSide = kCentredSquareSide);

// The scale a JPEG of this stored size is decoded at for the fit: the
// largest shrink (1/8, 1/4, 1/2, as eighths) that leaves the side the fit
// maps to 160 pixels at least 320 samples (libjpeg's scaled size, ceil(side
// × n / 8)), so that the resampling still has detail to filter; 8 (none)
// when none does, and for kFitNone. That side is the square's for kFitCrop
// (`squareSide`, or the shorter side for the centred square), the longer
// side for kFitPad.
int ShrinkEighths(int storedWidth, int storedHeight, FitMode fit, int squareSide);
