#include "picture_module.h"

#include "file_io.h"

// The module exports these alone: everything it is linked from is hidden
// (--exclude-libs), so its calls stay inside it.
extern "C" __attribute__((visibility("default"))) void QuorvelConvertPictureFile(
    const char* path, const PictureOptions* options, PreviewFailureFunction previewFailed)
{
    ConvertPictureFile(path, *options, previewFailed);
}

extern "C" __attribute__((visibility("default"))) void QuorvelRemoveTemporaryFiles() { RemoveTemporaryFiles(); }

extern "C" __attribute__((visibility("default"))) const PictureModuleInterface QuorvelPictureModuleInterface = {
    kPictureModuleVersion, sizeof(PictureOptions)};

// The tool calls these through their types: they must match.
[[maybe_unused]] static const PictureModuleEntry kEntryAsCalled = QuorvelConvertPictureFile;
[[maybe_unused]] static const RemoveTemporaryFilesFunction kRemovalAsCalled = QuorvelRemoveTemporaryFiles;
