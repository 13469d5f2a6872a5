// Writing the Palm bitmap database: the one place where a .pdb is made, for
// the exact conversion and the picture path alike.
#pragma once

#include <cstdint>

#include "palm_format.h"

// Creates `outputPath` (replacing a file of that name) and writes the
// database holding `pixels` (Palm palette indices, top row first) under
// `name`. False when it could not be created or not written whole; nothing of
// such a database is left (on POSIX the name keeps the file it held).
bool WriteBitmapDatabase(const char* outputPath, const DatabaseName& name, const uint8_t pixels[kPixelBytes]);
