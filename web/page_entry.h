// The page's WebAssembly entry (page_entry.cpp): what the Worker's script
// (worker.js) calls, and bench/web's native build of the same.
#pragma once

#include <cstddef>
#include <cstdint>

// The outcomes. worker.js holds the same numbers.
enum PageOutcome {
    kPageDone = 0,
    kPageNotAPicture = 1,
    kPageBadSize = 2,
    kPageOutOfMemory = 3,
    kPageReadMore = 4,  // QuorvelCheckFile: the header goes on; call again with the whole file
    kPageTaken = 5,     // QuorvelCheckFile: decode it
    kPageCannotOpen = 6,  // the browser could not read the file: gone, or a folder
};

extern "C" {

// The checks the tool makes before it decodes: the file's size against its
// cap, then the size the header declares; then, given the whole file, that
// it is not cut short. `head` is the first `headSize` bytes of a file of
// `fileSize` bytes. kPageTaken, kPageNotAPicture, kPageBadSize, or
// kPageReadMore to be called again with more of the file (all of it, once
// the size is known to be allowed).
int QuorvelCheckFile(const uint8_t* head, size_t headSize, double fileSize);

// Whether any pixel is partly transparent (alpha 1 … 254): a 2D canvas
// keeps such colours premultiplied and returns them a little wrong, so the
// page reads them again exactly where the browser lets it.
int QuorvelPartlyTransparent(const uint8_t* rgba, int width, int height);

// Takes the partly transparent colours of an exact reading (`exact`) into
// the canvas's pixels (`pixels`), when the two agree as readings of the same
// picture must: every alpha the same, every opaque colour the same, every
// partly transparent colour within the step that premultiplying by its
// alpha keeps. Returns whether it took them: an exact reader may miss the
// profile or the orientation that the canvas had applied.
int QuorvelTakeExactColours(uint8_t* pixels, const uint8_t* exact, int width, int height);

// Whether the tool's decoder would give the picture of this file an alpha
// channel (declared_size.h): 1 when it would, 0 when not, -1 for a format
// the tool does not read. `bytes` is the whole file, or its start up to its
// first image data.
int QuorvelDeclaredAlpha(const uint8_t* bytes, size_t size);

// Puts pixels copied out of a VideoFrame in RGBA order, in place: blue and
// red swapped when the frame holds blue first (BGRA, BGRX), alpha 255 when
// its fourth byte means nothing (RGBX, BGRX).
void QuorvelPixelsFromFrame(uint8_t* pixels, int width, int height, int blueFirst, int opaque);

// Makes the database of a picture of width × height RGBA pixels (alpha not
// premultiplied), top row first, named after `fileName` (UTF-8): fitted by
// `fit` (kFitCrop or kFitPad) onto the background (sRGB bytes), dithered or
// each pixel its nearest colour. `alphaChannel` is QuorvelDeclaredAlpha's:
// the picture is fitted with its alpha as the tool fits a picture with an
// alpha channel (1), or as three samples a pixel, its alpha dropped (0), or
// (-1) with its alpha unless every pixel is opaque. The pixels are used up
// (packed in place). kPageDone with the database at QuorvelDatabase() and
// its download name at QuorvelDownloadName(), or kPageOutOfMemory.
int QuorvelMakeDatabase(uint8_t* rgba, int width, int height, const char* fileName, int fit, int red, int green,
                        int blue, int dither, int alphaChannel);

const uint8_t* QuorvelDatabase();
int QuorvelDatabaseSize();
const char* QuorvelDownloadName();

// The outcome's line, in code page 932 as the tool holds it: %s takes the
// file name. Out of memory has no line in the tool but its alert's text.
const char* QuorvelOutcomeText(int outcome);

// The Palm system palette, red, green, blue for each of the 256 entries, for
// the preview read back from the database.
const uint8_t* QuorvelPalette();

}  // extern "C"
