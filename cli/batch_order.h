// The order a picture batch keeps between files that touch: where one file's
// output is another's input or output, or two read the same file, the later
// one starts only once the earlier is done, so that the batch gives the
// lines and files of one file at a time; files that touch none run beside
// them.
#pragma once

#include "picture_options.h"

// A file meets others through its input, its database and its preview, each
// by its name in its folder and by the file there: at most one earlier file
// to wait for through each.
const int kMaxWaits = 6;

struct FileTurn {
    int waitsFor[kMaxWaits];  // earlier files that must be done before it starts
    int waitCount;
    // Its input is a symbolic link to nothing, which an earlier output may
    // come to be: it starts once every earlier file is done, and every later
    // file waits for it.
    bool alone;
};

// Fills turns[0 … count − 1] for the files at paths[0 … count − 1] as they
// stand now. Folders are compared by identity (device and inode), so that
// two names of one folder meet; files that exist by identity too, so that a
// link to an output meets it; outputs not made yet by their folder and name.
// False when memory ran out.
bool FindTurns(char** paths, int count, const PictureOptions& options, FileTurn* turns);
