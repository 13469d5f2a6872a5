// The picture path for one file: what the command-line tool's picture options
// ask, from the file to its database (and preview) beside it.
#pragma once

#include "picture_options.h"

// Told the path of a preview that could not be written (nothing of it is left).
typedef void (*PreviewFailureFunction)(const char* previewPath);

// Without a fit: the exact conversion (ConvertBitmapFile's checks, reading and
// lines) with the nearest colours, or dithered with options.dither. With one:
// any picture the decoders read, made 160 × 160 and mapped to the palette,
// into <folder>/<stem>.pdb; a bitmap that the exact conversion takes goes
// through it, so that --fit alone gives its bytes. One outcome line through
// AppendLog, or the memory alert through ShowAlert. With options.preview and
// the database written, also the preview, or a word to previewFailed.
void ConvertPictureFile(const char* path, const PictureOptions& options, PreviewFailureFunction previewFailed);
