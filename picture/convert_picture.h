// The picture path for one file: what the command-line tool's picture
// options ask, from the file to its database (and preview) beside it. It runs
// the stages, each in a file of its own and none of them touching a file:
// decode.h (the file's bytes to samples), fit.h with colour_profile.h
// (samples to 160 × 160 in linear light), the palette mapping (linear light
// to Palm palette indices); convert/'s WriteBitmapDatabase writes the
// database and preview.h the preview.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_io.h"
#include "picture_options.h"

// Told the path of a preview that could not be written (nothing of it is left).
typedef void (*PreviewFailureFunction)(const char* previewPath);

// Without a fit: the exact conversion (ConvertBitmapFile's checks, reading and
// lines) with the nearest colours, or dithered with options.dither. With one:
// any picture the decoders read, made 160 × 160 and mapped to the palette,
// into <folder>/<stem>.pdb. A file named .bmp whose first bytes are those of
// a 160 × 160, 8-bit bitmap goes through the exact conversion's reading, so
// that --fit alone gives its bytes, whatever the rest of the file is and
// however long its path. One outcome line through AppendLog, or the memory
// alert through ShowAlert. With options.preview and the database written,
// also the preview, or a word to previewFailed.
void ConvertPictureFile(const char* path, const PictureOptions& options, PreviewFailureFunction previewFailed);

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
