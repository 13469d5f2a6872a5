// Where the picture path writes: the database and the preview beside the
// input, and the database's name.
#pragma once

#include "palm_format.h"

struct PicturePaths {
    char* database;  // malloc'ed, as is preview; FreePicturePaths frees them
    char* preview;
    DatabaseName name;
};

// For any picture: <folder>/<stem>.pdb and <folder>/<stem>.palm.png, the stem
// being the file name without its last extension (photo.jpg: photo; a name
// without a dot is all stem), and the database name from the stem by the
// exact conversion's rules. False when memory ran out, or when the path has
// no file name (LocateFileName), with *noFileName set.
bool MakePicturePaths(const char* inputPath, PicturePaths* paths, bool* noFileName);

// For a bitmap that the exact conversion has converted: its last four bytes
// (".bmp") become ".pdb" and ".palm.png". False when memory ran out.
bool MakeBitmapPaths(const char* inputPath, PicturePaths* paths);

void FreePicturePaths(PicturePaths* paths);
