// quorvel-picture.so: the picture path as a module that the command-line tool
// loads only when a picture option is given, so that its libraries cost the
// exact conversion nothing. The module takes AppendLog, ShowAlert and
// AwaitMemory from the tool and holds its own copy of everything else, the
// file seam's among them. The tool may call the entry point on several
// threads at once, one file each.
#pragma once

#include <cstdint>

#include "convert_picture.h"
#include "picture_options.h"

const char kPictureModuleFile[] = "quorvel-picture.so";

// The one entry point, found by this name: ConvertPictureFile.
const char kPictureModuleEntry[] = "QuorvelConvertPictureFile";
typedef void (*PictureModuleEntry)(const char* path, const PictureOptions* options, PreviewFailureFunction previewFailed);

extern "C" void QuorvelConvertPictureFile(const char* path, const PictureOptions* options,
                                          PreviewFailureFunction previewFailed);

// The module's seam's RemoveTemporaryFiles (file_io.h), which the tool calls
// when the run is stopped: found by this name.
const char kPictureModuleRemoveTemporaryFiles[] = "QuorvelRemoveTemporaryFiles";
typedef void (*RemoveTemporaryFilesFunction)();

extern "C" void QuorvelRemoveTemporaryFiles();

// What the entry point's caller and the module must agree on. A module of
// another build (an earlier one left beside the tool, say) may take other
// options or call the tool otherwise, so the tool calls only a module whose
// interface equals its own. The version goes up with every change to the
// entry point, its options, the other functions the tool finds in the module
// or what the module asks of the tool.
struct PictureModuleInterface {
    uint32_t version;
    uint32_t optionsSize;  // sizeof(PictureOptions)
};
const uint32_t kPictureModuleVersion = 5;
const char kPictureModuleInterfaceName[] = "QuorvelPictureModuleInterface";

extern "C" const PictureModuleInterface QuorvelPictureModuleInterface;
