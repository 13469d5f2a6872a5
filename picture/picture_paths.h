// Where the picture path writes: the database and the preview beside the
// input, and the database's name.
#pragma once

#include <cstddef>

#include "palm_format.h"

struct PicturePaths {
    char* database;  // malloc'ed, as is preview; FreePicturePaths frees them
    char* preview;
    DatabaseName name;
};

// Where the stem lies in the path: the file name without its last extension
// (photo.jpg: photo; a name without a dot is all stem), from *stemStart up to
// *stemEnd. False when the path has no file name (LocateFileName).
bool LocateStem(const char* inputPath, size_t* stemStart, size_t* stemEnd);

// For any picture: <folder>/<stem>.pdb and <folder>/<stem>.palm.png, and the
// database name from the stem (LocateStem) by the exact conversion's rules. False when memory ran out, or when the path has
// no file name (LocateFileName), with *noFileName set.
bool MakePicturePaths(const char* inputPath, PicturePaths* paths, bool* noFileName);

// Whether the name ends in ".bmp", in any case: the names the exact
// conversion takes.
bool HasBitmapExtension(const char* path);

// For a bitmap that the exact conversion has converted: its last four bytes
// (".bmp") become ".pdb" and ".palm.png". False when memory ran out.
bool MakeBitmapPaths(const char* inputPath, PicturePaths* paths);

void FreePicturePaths(PicturePaths* paths);
