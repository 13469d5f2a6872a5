// EXIF orientation: how a picture's stored rows are to be turned or mirrored
// for showing.
#pragma once

// Index (row × size + column) in the stored square picture of `size` × `size`
// samples of the sample shown at column x, row y, for EXIF orientation 1–8;
// any other value is taken as 1, the picture as stored.
int StoredIndexOfShown(int orientation, int size, int x, int y);
