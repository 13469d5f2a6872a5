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
