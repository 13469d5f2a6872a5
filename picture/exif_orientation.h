// The orientation a camera recorded in a JPEG's EXIF block.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets *orientation to the orientation tag (1–8) of the EXIF block that an
// APP1 marker holds ("Exif\0\0", then the TIFF structure), or to 1 when the
// block has none or an invalid one. False when memory ran out.
bool ReadExifOrientation(const uint8_t* marker, size_t length, int* orientation);
