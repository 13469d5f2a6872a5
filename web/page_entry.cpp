// The page's WebAssembly entry: the tool's picture path from a file's bytes,
// its stages as the tool runs them (picture/picture_pipeline.h), with the
// decoded picture kept between them; the stem rule (picture/picture_paths.h),
// the name (convert/file_name.h) and the database layout (convert/palm_format.h).
// The engine (engine.js) calls these exports; it allocates the buffers it
// hands over with the module's malloc.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "page_entry.h"

#include "colour_profile.h"
#include "file_name.h"
#include "fit.h"
#include "original_picture.h"
#include "outcome_texts.h"
#include "palette.h"
#include "picture_paths.h"
#include "picture_pipeline.h"

namespace {

// The kept picture, and whether its scale depends on the fit (a JPEG's).
DecodedPicture g_picture;
bool g_pictureShrinks;

LinearColour g_fitted[kFittedPixels];
double g_squareTaken[3];

// Null while there is none. The width and height below are not reset when it is freed, so they
// mean something only while this is set.
uint8_t* g_original;
int g_originalWidth, g_originalHeight;

// The last database made, and the name it is offered under (<stem>.pdb in UTF-8).
uint8_t g_database[kPalmFileSize];
char g_downloadName[1024];
char g_stem[1024];

// Every number but kFitPad becomes kFitCrop, so no value from the caller reaches the tool's code
// unmapped.
FitMode FitOf(int fit) { return fit == kFitPad ? kFitPad : kFitCrop; }

PictureOptions OptionsOf(int fit, int squareSide)
{
    // White and the centred square are starting values: QuorvelFit writes its own background, left
    // and top over them.
    PictureOptions options = {FitOf(fit), {255, 255, 255}, false, false, kCentredSquare};
    options.square.side = squareSide;
    return options;
}

int PageOutcomeOf(DecodeOutcome outcome)
{
    switch (outcome) {
    case kDecoded: return kPageDone;
    case kCutShort: return kPageCutShort;
    case kPictureTooLarge: return kPageTooLarge;
    case kDecodeOutOfMemory: return kPageOutOfMemory;
    case kNotAPicture: break;
    }
    return kPageNotAPicture;
}

bool IsOpaque(const uint8_t* rgba, size_t pixels)
{
    // Stops at the first pixel whose alpha is not 255; a picture of no pixels counts as opaque.
    for (size_t i = 0; i < pixels; ++i)
        if (rgba[4 * i + 3] != 255) return false;
    return true;
}

// A picture without an alpha channel, as the tool's decoders give it, has
// three samples a pixel: they are packed down in place.
void PackToRgb(uint8_t* samples, size_t pixels)
{
    // The order must be ascending: pixel i goes to byte 3i, never beyond its source at 4i, so
    // nothing is overwritten before it is read. Pixel 1 moves from bytes 4–6 to 3–5, after pixel 0
    // has been dealt with. The buffer keeps its size, its last quarter unused.
    for (size_t i = 0; i < pixels; ++i) {
        samples[3 * i] = samples[4 * i];
        samples[3 * i + 1] = samples[4 * i + 1];
        samples[3 * i + 2] = samples[4 * i + 2];
    }
}

// The stem of `name` (a file name, or the stem itself) as the database's
// name and the download's.
bool NameDatabase(const char* name, bool nameIsStem, DatabaseName* databaseName)
{
    size_t start = 0, end = strlen(name);
    if (!nameIsStem && !LocateStem(name, &start, &end)) return false;
    DatabaseNameFromStem(name + start, static_cast<int>(end - start), databaseName);
    // The precision ends the copy at the stem's last byte, since the stem need not be followed by
    // a null. The stem "photo" has start 0 and end 5 and gives "photo.pdb".
    snprintf(g_downloadName, sizeof g_downloadName, "%.*s.pdb", static_cast<int>(end - start), name + start);
    return true;
}

}  // namespace

int QuorvelDecode(uint8_t* bytes, size_t size, int fit, int squareSide)
{
    // The old picture goes first, so that two are not held at once; it is gone even if the new one
    // then fails to decode.
    QuorvelForgetPicture();
    // Read before the decoding, which gives up `bytes`. The size is tested first, so an empty
    // file's null pointer is never read.
    g_pictureShrinks = size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    return PageOutcomeOf(DecodePictureBytes(bytes, size, OptionsOf(fit, squareSide), &g_picture));
}

int QuorvelSizeAllowed(int width, int height) { return PictureSizeAllowed(width, height) ? 1 : 0; }

int QuorvelKeepPixels(uint8_t* rgba, int width, int height)
{
    QuorvelForgetPicture();
    g_pictureShrinks = false;
    size_t pixels = size_t(width) * size_t(height);
    bool opaque = IsOpaque(rgba, pixels);
    if (opaque) PackToRgb(rgba, pixels);
    DecodedPicture& picture = g_picture;
    picture.width = picture.storedWidth = width;
    picture.height = picture.storedHeight = height;
    // Eight eighths is full size, in keeping with the stored size being the same as the decoded
    // one.
    picture.scaleEighths = 8;
    picture.layout = opaque ? kSamplesRgb : kSamplesRgba;
    picture.bitsPerSample = 8;
    // The picture owns the buffer from here on, and QuorvelForgetPicture frees it.
    picture.samples = rgba;
    picture.rowBytes = size_t(width) * (opaque ? 3 : 4);
    picture.orientation = 1;  // the browser has turned it
    return kPageDone;
}

int QuorvelKeptPictureServes(int fit, int squareSide)
{
    if (!g_picture.samples) return 0;
    if (!g_pictureShrinks) return 1;
    // Worked out from the stored size, not the shrunk one. Padding takes the whole picture, so the
    // square's side is left out of it.
    int wanted = ShrinkEighths(g_picture.storedWidth, g_picture.storedHeight, FitOf(fit),
                               FitOf(fit) == kFitCrop ? squareSide : kCentredSquareSide);
    // Equal, not merely large enough: a finer picture than wanted is decoded again too, so the fit
    // does not depend on what was asked for before.
    return wanted == g_picture.scaleEighths ? 1 : 0;
}

void QuorvelForgetPicture()
{
    // The original is made from the kept picture, so the two go together. This also runs before
    // the first picture is kept, when there is nothing to free.
    FreeDecodedPicture(&g_picture);
    free(g_original);
    g_original = nullptr;
}

int QuorvelUprightWidth()
{
    int width, height;
    UprightSize(g_picture, &width, &height);
    return width;
}

int QuorvelUprightHeight()
{
    int width, height;
    UprightSize(g_picture, &width, &height);
    return height;
}

int QuorvelFit(int fit, int red, int green, int blue, int squareLeft, int squareTop, int squareSide)
{
    PictureOptions options = OptionsOf(fit, squareSide);
    options.square.left = squareLeft;
    options.square.top = squareTop;
    options.background[0] = uint8_t(red);
    options.background[1] = uint8_t(green);
    options.background[2] = uint8_t(blue);
    FitOutcome outcome = FitDecodedPicture(g_picture, options, g_fitted);
    // Both failures return before g_squareTaken is written, so it still tells of the last fit that
    // succeeded.
    if (outcome == kFitSquareOutside) return kPageSquareOutside;
    if (outcome == kFitOutOfMemory) return kPageOutOfMemory;
    int width = QuorvelUprightWidth(), height = QuorvelUprightHeight();
    if (options.fit == kFitPad || squareSide == kCentredSquareSide) {
        // Padding takes the longer side and cropping the shorter. For 400 × 300, cropping gives
        // side 300 at left 50, top 0; padding gives side 400 at left 0, top -50. A width of 401
        // puts the cropped square's left at 50.5, hence the division by 2.0.
        int side = options.fit == kFitPad ? (width > height ? width : height) : (width < height ? width : height);
        g_squareTaken[0] = (width - side) / 2.0;
        g_squareTaken[1] = (height - side) / 2.0;
        g_squareTaken[2] = side;
    } else {
        g_squareTaken[0] = squareLeft;
        g_squareTaken[1] = squareTop;
        g_squareTaken[2] = squareSide;
    }
    return kPageDone;
}

float* QuorvelFitted() { return &g_fitted[0].red; }
const double* QuorvelSquareTaken() { return g_squareTaken; }

int QuorvelMakeOriginal(int maxSide)
{
    free(g_original);
    // Cleared at once, because MakeOriginalPicture is not called when the profile runs out of
    // memory.
    g_original = nullptr;
    ColourProfile profile;
    ProfileOutcome opened = OpenColourProfile(g_picture, &profile);
    ProfileConversion conversion = ConversionOf(profile);
    // Only running out of memory stops the work; with any other outcome but kProfileOpened the
    // samples are read as sRGB. The conversion comes from `profile`, which is therefore closed
    // only afterwards.
    bool made = opened != kProfileOutOfMemory &&
                MakeOriginalPicture(g_picture, opened == kProfileOpened ? &conversion : nullptr, maxSide, &g_original,
                                    &g_originalWidth, &g_originalHeight);
    CloseColourProfile(&profile);
    return made ? kPageDone : kPageOutOfMemory;
}

const uint8_t* QuorvelOriginal() { return g_original; }
int QuorvelOriginalWidth() { return g_originalWidth; }
int QuorvelOriginalHeight() { return g_originalHeight; }

int QuorvelMapFitted(const float* fitted, int dither, const char* name, int nameIsStem)
{
    static_assert(sizeof(LinearColour) == 3 * sizeof(float), "the fitted pixels are three floats each");
    const LinearColour* pixels = reinterpret_cast<const LinearColour*>(fitted);
    DatabaseName databaseName;
    // The name comes first, and the mapping runs only if it succeeds. The pixels go in behind the
    // space for the headers, which are written last. The name may have changed although the
    // mapping failed, so both results count only after kPageDone.
    bool made = NameDatabase(name, nameIsStem != 0, &databaseName) &&
                MapToPalm(pixels, dither != 0, g_database + kPixelsOffset);
    if (!made) return kPageOutOfMemory;
    BuildPalmHeaders(databaseName, g_database);
    return kPageDone;
}

const uint8_t* QuorvelDatabase() { return g_database; }
int QuorvelDatabaseSize() { return kPalmFileSize; }
const char* QuorvelDownloadName() { return g_downloadName; }

const char* QuorvelStemOf(const char* fileName)
{
    size_t start = 0, end = 0;
    // Without a stem the length is 0, and the result is an empty string rather than null.
    if (!LocateStem(fileName, &start, &end)) start = end = 0;
    snprintf(g_stem, sizeof g_stem, "%.*s", static_cast<int>(end - start), fileName + start);
    return g_stem;
}

const char* QuorvelOutcomeText(int outcome)
{
    switch (outcome) {
    case kPageDone: return kLineDone;
    case kPageTooLarge:
    case kPageSquareOutside: return kLineBadSize;
    case kPageCannotOpen: return kLineCannotOpen;
    case kPageOutOfMemory: return kAlertOutOfMemory;
    // Takes in kPageNotAPicture, kPageCutShort, kPageBrowserCouldNotRead and any unknown number.
    default: return kLineNotABitmap;
    }
}

const uint8_t* QuorvelPalette()
{
    // Static, so that the pointer outlives the call; each call fills in the same values again.
    // Entry 2, for example, lies at bytes 6 to 8.
    static uint8_t palette[3 * kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i) {
        palette[3 * i] = PalmSystemPalette[i].red;
        palette[3 * i + 1] = PalmSystemPalette[i].green;
        palette[3 * i + 2] = PalmSystemPalette[i].blue;
    }
    return palette;
}
