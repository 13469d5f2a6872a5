/*
 * Cuts the input path at an offset and appends each extension, so both outputs land in the input's
 * folder. MakePicturePaths gets the cut from LocateStem, MakeBitmapPaths counts it back from the
 * end. Both finish in FillPaths, which leaves two allocated strings or two nulls, never just one.
 */
#include "picture_paths.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "file_name.h"

namespace {

const char kDatabaseExtension[] = ".pdb";
const char kPreviewExtension[] = ".palm.png";

// `length` bytes of the input path, then the extension. The paths are as long
// as the input needs: nothing is cut.
char* PathWithExtension(const char* inputPath, size_t length, const char* extension)
{
    size_t extensionLength = strlen(extension);
    char* path = static_cast<char*>(malloc(length + extensionLength + 1));
    if (!path) return nullptr;
    memcpy(path, inputPath, length);
    // The extra byte copied is the extension's terminating zero.
    memcpy(path + length, extension, extensionLength + 1);
    return path;
}

bool FillPaths(const char* inputPath, size_t stemEnd, PicturePaths* paths)
{
    paths->database = PathWithExtension(inputPath, stemEnd, kDatabaseExtension);
    paths->preview = PathWithExtension(inputPath, stemEnd, kPreviewExtension);
    if (paths->database && paths->preview) return true;
    // One of the two may have been allocated; free ignores the null one.
    FreePicturePaths(paths);
    return false;
}

}  // namespace

bool LocateStem(const char* inputPath, size_t* stemStart, size_t* stemEnd)
{
    size_t length = strlen(inputPath);
    int nameStart = LocateFileName(inputPath, static_cast<int>(length));
    if (nameStart < 0) return false;
    // Searching from the file name on keeps a folder's dot out of it: "a.b/photo" has the stem
    // "photo", and "x.tar.gz" has "x.tar".
    const char* lastDot = strrchr(inputPath + nameStart, '.');
    *stemStart = static_cast<size_t>(nameStart);
    *stemEnd = lastDot ? static_cast<size_t>(lastDot - inputPath) : length;
    return true;
}

bool MakePicturePaths(const char* inputPath, PicturePaths* paths, bool* noFileName)
{
    *paths = PicturePaths{nullptr, nullptr, {}};
    size_t stemStart, stemEnd;
    *noFileName = !LocateStem(inputPath, &stemStart, &stemEnd);
    if (*noFileName) return false;
    DatabaseNameFromStem(inputPath + stemStart, static_cast<int>(stemEnd - stemStart), &paths->name);
    return FillPaths(inputPath, stemEnd, paths);
}

bool HasBitmapExtension(const char* path)
{
    size_t length = strlen(path);
    return length >= 4 && strcasecmp(path + length - 4, ".bmp") == 0;
}

bool MakeBitmapPaths(const char* inputPath, PicturePaths* paths)
{
    *paths = PicturePaths{nullptr, nullptr, {}};
    // The path must have at least four bytes, which HasBitmapExtension ensures, or the unsigned
    // subtraction wraps. The name stays zeroed here.
    return FillPaths(inputPath, strlen(inputPath) - 4, paths);
}

void FreePicturePaths(PicturePaths* paths)
{
    free(paths->database);
    free(paths->preview);
    paths->database = paths->preview = nullptr;
}
