// libFuzzer target: DecodePicture on arbitrary bytes, for each fit, and each
// picture decoded for a fit then fitted by FitPicture, checked against what
// every decoding and fitting must keep to whatever the bytes are:
//   - a decoded picture within the size cap, its samples as large as its
//     shrink gives (none but a JPEG's, none for kFitNone), rows as long as
//     the layout and depth make them, an orientation of 1-8, a profile and
//     its size together; any other outcome leaves the picture empty;
//   - the same outcome for every fit, which changes only the shrink;
//   - every sample byte read (so that the sanitizers see a buffer shorter
//     than the picture claims), and the same samples from a second decoding
//     whose allocations start out filled with other bytes, so that a sample
//     the decoder never sets shows;
//   - a fitted picture within 0 … 1 in every component (NaN is not), and the
//     same from both decodings, each fitted with the allocations filled as
//     for its decoding, so that a value the fitting never sets shows too.
// The fitting costs far more than a decoding of the small pictures the
// fuzzer makes, so each input is fitted one way only (crop or pad, by its
// length), and only up to kMostFittedSamples samples: the fitting runs the
// same code whatever the size.
// A broken rule aborts with a message, which libFuzzer keeps as a crash.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "decode.h"
#include "fit.h"

namespace {

[[noreturn]] void Broken(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    fputs("invariant broken: ", stderr);
    vfprintf(stderr, format, arguments);
    fputc('\n', stderr);
    va_end(arguments);
    abort();
}

// What the decoders' allocations are filled with (the fuzzer's own binary
// is linked with malloc wrapped); large blocks are left as they come, since
// filling them would only slow every run down.
uint8_t g_fill = 0xA5;
const size_t kMostFilled = 1 << 20;
const int64_t kMostFittedSamples = 1 << 20;

bool IsEmpty(const DecodedPicture& picture)
{
    DecodedPicture empty = {};
    return memcmp(&picture, &empty, sizeof picture) == 0;
}

// As the library counts them, but a layout none of the five is itself a broken rule.
int CheckedSamplesPerPixel(SampleLayout layout)
{
    switch (layout) {
    case kSamplesGrey: return 1;
    case kSamplesGreyAlpha: return 2;
    case kSamplesRgb: return 3;
    case kSamplesRgba:
    case kSamplesCmyk: return 4;
    }
    Broken("layout %d is none of the five", int(layout));
}

// A stored side shrunk to `eighths` / 8, as libjpeg rounds it: up.
int64_t Shrunk(int side, int eighths) { return (int64_t(side) * eighths + 7) / 8; }

void CheckPicture(const DecodedPicture& picture, FitMode fit)
{
    if (!PictureSizeAllowed(picture.storedWidth, picture.storedHeight))
        Broken("stored size %d x %d beyond the cap", picture.storedWidth, picture.storedHeight);
    int eighths = picture.scaleEighths;
    if (eighths != 1 && eighths != 2 && eighths != 4 && eighths != 8) Broken("scale %d / 8", eighths);
    if (fit == kFitNone && eighths != 8) Broken("shrunk to %d / 8 without a fit", eighths);
    if (picture.width != Shrunk(picture.storedWidth, eighths) || picture.height != Shrunk(picture.storedHeight, eighths))
        Broken("%d x %d samples for %d x %d stored at %d / 8", picture.width, picture.height, picture.storedWidth,
               picture.storedHeight, eighths);
    if (picture.bitsPerSample != 8 && picture.bitsPerSample != 16) Broken("%d bits a sample", picture.bitsPerSample);
    size_t rowBytes = size_t(picture.width) * size_t(CheckedSamplesPerPixel(picture.layout)) * size_t(picture.bitsPerSample / 8);
    if (picture.rowBytes != rowBytes) Broken("rows of %zu bytes, %zu expected", picture.rowBytes, rowBytes);
    if (!picture.samples) Broken("no samples");
    if (picture.cmykInverted && picture.layout != kSamplesCmyk) Broken("inverted CMYK in another layout");
    if (picture.orientation < 1 || picture.orientation > 8) Broken("orientation %d", picture.orientation);
    if ((picture.iccProfile == nullptr) != (picture.iccProfileSize == 0)) Broken("a profile without its size");
}

// Reads every byte, so that a short buffer shows.
uint64_t Checksum(const uint8_t* bytes, size_t size)
{
    uint64_t sum = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) sum = (sum ^ bytes[i]) * 1099511628211ull;
    return sum;
}

void CheckSameDecoding(const DecodedPicture& first, const DecodedPicture& second)
{
    if (first.width != second.width || first.height != second.height || first.layout != second.layout ||
        first.bitsPerSample != second.bitsPerSample || first.scaleEighths != second.scaleEighths ||
        first.orientation != second.orientation || first.cmykInverted != second.cmykInverted ||
        first.iccProfileSize != second.iccProfileSize)
        Broken("a second decoding gave another picture");
    size_t bytes = first.rowBytes * size_t(first.height);
    if (Checksum(first.samples, bytes) != Checksum(second.samples, bytes) ||
        memcmp(first.samples, second.samples, bytes) != 0)
        Broken("a second decoding gave other samples: one the decoder does not set");
    if (first.iccProfileSize && memcmp(first.iccProfile, second.iccProfile, first.iccProfileSize) != 0)
        Broken("a second decoding gave another profile");
}

DecodeOutcome DecodeFilled(const uint8_t* data, size_t size, FitMode fit, uint8_t fill, DecodedPicture* picture)
{
    g_fill = fill;
    DecodeOutcome outcome = DecodePicture(data, size, fit, picture);
    if (outcome != kDecoded && !IsEmpty(*picture)) Broken("outcome %d left the picture filled", int(outcome));
    if (outcome == kDecoded) CheckPicture(*picture, fit);
    return outcome;
}

void FitFilled(const DecodedPicture& picture, FitMode fit, const uint8_t background[3], uint8_t fill,
               LinearColour fitted[kFittedPixels])
{
    g_fill = fill;
    if (!FitPicture(picture, fit, background, fitted)) Broken("the fitting ran out of memory");
    for (int i = 0; i < kFittedPixels; ++i)
        for (float component : {fitted[i].red, fitted[i].green, fitted[i].blue})
            if (!(component >= 0 && component <= 1)) Broken("fitted pixel %d has a component %g", i, double(component));
}

void CheckFitting(const DecodedPicture& first, const DecodedPicture& second, FitMode fit, const uint8_t background[3])
{
    if (int64_t(first.width) * first.height > kMostFittedSamples) return;
    static LinearColour firstFitted[kFittedPixels], secondFitted[kFittedPixels];
    FitFilled(first, fit, background, 0xA5, firstFitted);
    FitFilled(second, fit, background, 0x5A, secondFitted);
    if (memcmp(firstFitted, secondFitted, sizeof firstFitted) != 0)
        Broken("the two decodings fitted differently: a value the fitting does not set");
}

}  // namespace

extern "C" void* __real_malloc(size_t size);

extern "C" void* __wrap_malloc(size_t size)
{
    void* block = __real_malloc(size);
    if (block && size <= kMostFilled) memset(block, g_fill, size);
    return block;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeOutcome unfitted = kDecoded;
    FitMode fitted = size % 2 ? kFitCrop : kFitPad;
    // Any background will do; taken from the input, the fuzzer varies it too.
    const uint8_t background[3] = {size ? data[0] : uint8_t(0), size ? data[size / 2] : uint8_t(0),
                                   size ? data[size - 1] : uint8_t(0)};
    for (FitMode fit : {kFitNone, kFitCrop, kFitPad}) {
        DecodedPicture first, second;
        DecodeOutcome outcome = DecodeFilled(data, size, fit, 0xA5, &first);
        if (fit == kFitNone) unfitted = outcome;
        if (outcome != unfitted && outcome != kDecodeOutOfMemory && unfitted != kDecodeOutOfMemory)
            Broken("outcome %d with fit %d, %d without", int(outcome), int(fit), int(unfitted));
        if (outcome != kDecoded) continue;
        if (DecodeFilled(data, size, fit, 0x5A, &second) != kDecoded) Broken("a second decoding failed");
        CheckSameDecoding(first, second);
        if (fit == fitted) CheckFitting(first, second, fit, background);
        FreeDecodedPicture(&first);
        FreeDecodedPicture(&second);
        if (!IsEmpty(first)) Broken("FreeDecodedPicture left the picture filled");
    }
    return 0;
}
