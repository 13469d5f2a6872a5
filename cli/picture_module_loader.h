// Loading the picture path's module, quorvel-picture.so.
#pragma once

#include "picture_module.h"

// The module's entry point, from beside the tool (the build tree) or from
// ../lib/quorvel/ next to the tool's folder (installed). Null, with a line on
// standard error naming the file and the loader's reason, when it cannot be
// loaded.
PictureModuleEntry LoadPictureModule();
