// The page's WebAssembly entry. The browser has decoded the picture, with its
// ICC profile and EXIF orientation applied; from its pixels on, everything is
// the tool's own stages: the fit (picture/fit.h), the palette mapping
// (picture/palette_mapping.h), the stem rule (picture/picture_paths.h), the name
// (convert/file_name.h) and the database layout (convert/palm_format.h). The
// page's script (worker.js) calls these exports; it owns the pixel buffer,
// which it allocates with the module's malloc.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "page_entry.h"

#include "convert_picture.h"
#include "cut_short.h"
#include "declared_size.h"
#include "fit.h"
#include "outcome_texts.h"
#include "palette.h"
#include "palette_mapping.h"
#include "palm_format.h"
#include "picture_paths.h"

namespace {

// The last database made, and the name it is offered under (<stem>.pdb in
// UTF-8): one picture at a time per module, as each Worker has its own.
uint8_t g_database[kPalmFileSize];
char g_downloadName[1024];

// Whether every pixel is opaque: how a picture of a format the tool does
// not read is taken when its header does not say.
bool IsOpaque(const uint8_t* rgba, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
        if (rgba[4 * i + 3] != 255) return false;
    return true;
}

// A picture without an alpha channel, as the tool's decoder reads it, has
// three samples a pixel: they are packed down in place.
void PackToRgb(uint8_t* samples, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i) {
        samples[3 * i] = samples[4 * i];
        samples[3 * i + 1] = samples[4 * i + 1];
        samples[3 * i + 2] = samples[4 * i + 2];
    }
}

// Decoded as the tool's decoders hand pictures over: stored upright (the
// browser has turned it), 8 bits a sample, no profile (the browser has
// applied it, so the fit is given no profile conversion).
DecodedPicture PictureOfPixels(uint8_t* samples, int width, int height, bool opaque)
{
    DecodedPicture picture = {};
    picture.width = picture.storedWidth = width;
    picture.height = picture.storedHeight = height;
    picture.scaleEighths = 8;
    picture.layout = opaque ? kSamplesRgb : kSamplesRgba;
    picture.bitsPerSample = 8;
    picture.samples = samples;
    picture.rowBytes = size_t(width) * (opaque ? 3 : 4);
    picture.orientation = 1;
    return picture;
}

// The file name's stem, by the tool's rule, as the database's name and as
// the download's.
bool NameDatabase(const char* fileName, DatabaseName* name)
{
    PicturePaths paths;
    bool noFileName;
    if (!MakePicturePaths(fileName, &paths, &noFileName)) return false;
    *name = paths.name;
    snprintf(g_downloadName, sizeof g_downloadName, "%s", paths.database);
    FreePicturePaths(&paths);
    return true;
}

}  // namespace

int QuorvelCheckFile(const uint8_t* head, size_t headSize, double fileSize)
{
    if (fileSize > double(kMaxPictureFileBytes)) return kPageBadSize;
    bool wholeFile = double(headSize) >= fileSize;
    switch (ReadDeclaredSize(head, headSize, wholeFile)) {
    case kSizeAllowed:
        // Its size allowed, a file is read whole to see that it is not cut short.
        if (!wholeFile) return kPageReadMore;
        return IsCutShort(head, headSize) ? kPageNotAPicture : kPageTaken;
    case kSizeTooLarge: return kPageBadSize;
    case kHeaderBeyond: return kPageReadMore;
    case kNoPicture: break;
    }
    return kPageNotAPicture;
}

int QuorvelPartlyTransparent(const uint8_t* rgba, int width, int height)
{
    size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
        if (rgba[4 * i + 3] != 0 && rgba[4 * i + 3] != 255) return 1;
    return 0;
}

int QuorvelTakeExactColours(uint8_t* pixels, const uint8_t* exact, int width, int height)
{
    size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* canvas = pixels + 4 * i;
        const uint8_t* read = exact + 4 * i;
        int alpha = canvas[3];
        if (read[3] != alpha) return 0;
        if (alpha == 0) continue;
        // Premultiplied, a colour keeps one step in 255 / alpha; back out it
        // may be off by up to that step, however the browser rounds (alpha 1
        // of 100 comes back as 0 from Chromium, 255 from Firefox).
        int allowed = alpha == 255 ? 0 : 255 / alpha + 1;
        for (int c = 0; c < 3; ++c) {
            int difference = canvas[c] - read[c];
            if (difference > allowed || -difference > allowed) return 0;
        }
    }
    for (size_t i = 0; i < count; ++i)
        if (pixels[4 * i + 3] != 255 && pixels[4 * i + 3] != 0) memcpy(pixels + 4 * i, exact + 4 * i, 3);
    return 1;
}

void QuorvelPixelsFromFrame(uint8_t* pixels, int width, int height, int blueFirst, int opaque)
{
    size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* pixel = pixels + 4 * i;
        if (blueFirst) {
            uint8_t blue = pixel[0];
            pixel[0] = pixel[2];
            pixel[2] = blue;
        }
        if (opaque) pixel[3] = 255;
    }
}

int QuorvelDeclaredAlpha(const uint8_t* bytes, size_t size)
{
    switch (ReadDeclaredAlpha(bytes, size)) {
    case kAlphaChannel: return 1;
    case kNoAlphaChannel: return 0;
    case kAlphaUnknown: break;
    }
    return -1;
}

int QuorvelMakeDatabase(uint8_t* rgba, int width, int height, const char* fileName, int fit, int red, int green,
                        int blue, int dither, int alphaChannel)
{
    size_t pixels = size_t(width) * size_t(height);
    bool opaque = alphaChannel == 0 || (alphaChannel < 0 && IsOpaque(rgba, pixels));
    if (opaque) PackToRgb(rgba, pixels);
    DecodedPicture picture = PictureOfPixels(rgba, width, height, opaque);
    const uint8_t background[3] = {uint8_t(red), uint8_t(green), uint8_t(blue)};

    DatabaseName name;
    LinearColour* fitted = static_cast<LinearColour*>(malloc(sizeof(LinearColour) * kFittedPixels));
    bool made = fitted && NameDatabase(fileName, &name) &&
                FitPicture(picture, nullptr, fit == kFitPad ? kFitPad : kFitCrop, background, fitted);
    uint8_t* indices = g_database + kPixelsOffset;
    if (made) {
        if (dither)
            made = DitherToPalmColours(fitted, indices);
        else
            MapToNearestPalmColours(fitted, indices);
    }
    free(fitted);
    if (!made) return kPageOutOfMemory;
    BuildPalmHeaders(name, g_database);
    return kPageDone;
}

const uint8_t* QuorvelDatabase() { return g_database; }
int QuorvelDatabaseSize() { return kPalmFileSize; }
const char* QuorvelDownloadName() { return g_downloadName; }

const char* QuorvelOutcomeText(int outcome)
{
    switch (outcome) {
    case kPageDone: return kLineDone;
    case kPageBadSize: return kLineBadSize;
    case kPageCannotOpen: return kLineCannotOpen;
    case kPageOutOfMemory: return kAlertOutOfMemory;
    default: return kLineNotABitmap;
    }
}

const uint8_t* QuorvelPalette()
{
    static uint8_t palette[3 * kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i) {
        palette[3 * i] = PalmSystemPalette[i].red;
        palette[3 * i + 1] = PalmSystemPalette[i].green;
        palette[3 * i + 2] = PalmSystemPalette[i].blue;
    }
    return palette;
}
