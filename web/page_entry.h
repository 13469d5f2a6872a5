// The page's WebAssembly entry (page_entry.cpp): what the Worker's engine
// (engine.js) calls, and bench/web's native build of the same. One picture
// at a time per module, as each Worker has its own: the entry keeps the last
// decoded picture, so that a new square or background redoes only the fit
// and a dither switch only the palette mapping.
#pragma once

#include <cstddef>
#include <cstdint>

// The outcomes. engine.js holds the same numbers.
enum PageOutcome {
    kPageDone = 0,
    kPageNotAPicture = 1,
    kPageTooLarge = 2,
    kPageOutOfMemory = 3,
    kPageCutShort = 4,
    kPageSquareOutside = 5,
    // engine.js's own: the browser could not read the file (gone, or a
    // folder), or could not decode a picture it was given to decode.
    kPageCannotOpen = 6,
    kPageBrowserCouldNotRead = 7,
};

extern "C" {

// Decodes a file's bytes, as the tool reads them (picture_pipeline.h), for
// a fit of kFitCrop or kFitPad (`fit`) and, with kFitCrop, a square of side
// `squareSide` (0 for the centred one): a JPEG is shrunk while decoding as
// far as that allows. Takes `bytes` (malloc'ed by the caller, `size` bytes;
// null for an empty file), which it frees before it returns. The decoded
// picture replaces the one kept; kPageDone, kPageNotAPicture, kPageCutShort,
// kPageTooLarge or kPageOutOfMemory.
int QuorvelDecode(uint8_t* bytes, size_t size, int fit, int squareSide);

// Whether a picture of this size may be taken (the decoders' caps), for the
// pictures the browser decodes.
int QuorvelSizeAllowed(int width, int height);

// Keeps width × height RGBA pixels (alpha not premultiplied, top row first)
// that the browser decoded as the picture, in place of the one kept; an
// opaque picture is packed to three samples a pixel, as the tool's decoders
// hand one without alpha. Takes `rgba` (malloc'ed by the caller). kPageDone.
int QuorvelKeepPixels(uint8_t* rgba, int width, int height);

// Whether the kept picture is the one QuorvelDecode would make for this fit
// and square side (a JPEG's scale depends on them; nothing else's does).
int QuorvelKeptPictureServes(int fit, int squareSide);

// Frees the kept picture.
void QuorvelForgetPicture();

// The kept picture's size, upright (after its EXIF orientation).
int QuorvelUprightWidth();
int QuorvelUprightHeight();

// Fits the kept picture as `quorvel --fit[=pad] --background=... [--square=LEFT,TOP,SIDE]`
// does: `fit` kFitCrop or kFitPad, the background as sRGB bytes, the square
// in upright pixels (side 0: the centred square). kPageDone with the 160 × 160
// linear-light pixels at QuorvelFitted() (three floats a pixel) and the
// square taken at QuorvelSquareTaken(); kPageSquareOutside or kPageOutOfMemory.
int QuorvelFit(int fit, int red, int green, int blue, int squareLeft, int squareTop, int squareSide);
float* QuorvelFitted();
// Left, top and side of the square taken, upright: the centred one's edges
// may lie half-way between pixels.
const double* QuorvelSquareTaken();

// The kept picture for showing: upright, sRGB bytes with alpha, shrunk by
// the least whole factor that brings both sides within `maxSide`. kPageDone
// with it at QuorvelOriginal() (QuorvelOriginalWidth() × QuorvelOriginalHeight()
// pixels, four bytes each) until the next call, or kPageOutOfMemory.
int QuorvelMakeOriginal(int maxSide);
const uint8_t* QuorvelOriginal();
int QuorvelOriginalWidth();
int QuorvelOriginalHeight();

// The fitted pixels (QuorvelFitted's layout) to the database: dithered, or
// each pixel its nearest colour; named after `name` (UTF-8), a file name by
// the tool's stem rule, or the stem itself when `nameIsStem`. kPageDone with
// the database at QuorvelDatabase() and its download name (<stem>.pdb) at
// QuorvelDownloadName(), or kPageOutOfMemory.
int QuorvelMapFitted(const float* fitted, int dither, const char* name, int nameIsStem);
const uint8_t* QuorvelDatabase();
int QuorvelDatabaseSize();
const char* QuorvelDownloadName();

// The stem of a file name by the tool's rule (LocateStem), UTF-8, until the
// next call.
const char* QuorvelStemOf(const char* fileName);

// The outcome's line, in code page 932 as the tool holds it: %s takes the
// file name. Out of memory has no line in the tool but its alert's text.
const char* QuorvelOutcomeText(int outcome);

// The Palm system palette, red, green, blue for each of the 256 entries, for
// the preview read back from the database.
const uint8_t* QuorvelPalette();

}  // extern "C"
