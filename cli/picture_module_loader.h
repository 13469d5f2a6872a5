// Loading the picture path's module, quorvel-picture.so.
#pragma once

#include "picture_module.h"

// What the tool calls in the module.
struct PictureModule {
    PictureModuleEntry convert;
    RemoveTemporaryFilesFunction removeTemporaryFiles;
};

// The module, from beside the tool (the build tree) or from ../lib/quorvel/
// next to the tool's folder (installed). False, with a line on standard error
// naming the file and the loader's reason, when it cannot be loaded.
bool LoadPictureModule(PictureModule* module);
