// A picture file read whole into memory through the file seam, for the
// decoders, which take a file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_io.h"

// The largest file taken: a 32-bit BMP of the largest picture taken (100
// megapixels, 400 MB) fits, and so does any PNG or JPEG that a camera, a
// scanner or an editor makes of it.
const size_t kMaxPictureFileBytes = size_t(512) << 20;

enum WholeFileOutcome {
    kWholeFileRead,
    kWholeFileTooLarge,  // more than the cap; read no further than one byte past it
    kWholeFileOutOfMemory,
};

// Reads `file` from where it stands to its end, at most `cap` bytes (the
// picture path takes kMaxPictureFileBytes). On kWholeFileRead the caller
// frees *bytes (malloc'ed; null for an empty file); otherwise there is nothing
// to free.
WholeFileOutcome ReadWholeFile(FileHandle file, size_t cap, uint8_t** bytes, size_t* size);
