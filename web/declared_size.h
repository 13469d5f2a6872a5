// The size a picture file declares, read from its header before the browser
// decodes it, so that a picture beyond the tool's caps is refused before
// anything is allocated for it (the tool's decoders check the same).
#pragma once

#include <cstddef>
#include <cstdint>

enum DeclaredSize {
    kSizeAllowed,    // within PictureSizeAllowed
    kSizeTooLarge,   // beyond it
    kNoPicture,      // no format the page takes, no size, or a header cut short
    kHeaderBeyond,   // the header goes on past the bytes given: give more of the file
};

// Reads the width and height that the file's header declares: PNG, JPEG,
// GIF (the screen and the first frame), BMP, WebP or AVIF, recognised by
// their signatures alone. `bytes` is the start of the file, `size` bytes of
// it, and `wholeFile` says whether that is all of it.
DeclaredSize ReadDeclaredSize(const uint8_t* bytes, size_t size, bool wholeFile);

enum DeclaredAlpha {
    kAlphaChannel,    // the tool's decoder gives the picture an alpha channel
    kNoAlphaChannel,  // it gives it none
    kAlphaUnknown,    // a format the tool does not read (WebP, AVIF)
};

// Whether the tool's decoder of this file's format would give its picture an
// alpha channel, as the header says: a PNG of grey or colour with alpha, or
// with a tRNS chunk; every GIF (its decoder always gives RGBA); a BMP of
// more than 8 bits a pixel with an alpha mask; never a JPEG. The fit treats
// a picture with one, opaque or not, otherwise than one without, and the
// dither shows the difference, so the page must tell the entry which it is.
DeclaredAlpha ReadDeclaredAlpha(const uint8_t* bytes, size_t size);
