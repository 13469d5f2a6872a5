// quorvel-picture.so: the picture path as a module that the command-line tool
// loads only when a picture option is given, so that its libraries cost the
// exact conversion nothing. The module takes AppendLog and ShowAlert from the
// tool and holds its own copy of everything else.
#pragma once

#include "picture_file.h"
#include "picture_options.h"

const char kPictureModuleFile[] = "quorvel-picture.so";

// The one entry point, found by this name: ConvertPictureFile.
const char kPictureModuleEntry[] = "QuorvelConvertPictureFile";
typedef void (*PictureModuleEntry)(const char* path, const PictureOptions* options, PreviewFailureFunction previewFailed);

extern "C" void QuorvelConvertPictureFile(const char* path, const PictureOptions* options,
                                          PreviewFailureFunction previewFailed);
