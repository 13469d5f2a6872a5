// Whether a picture file ends before its picture does. The tool never takes
// half a picture (its decoders refuse a file cut short), but browsers differ:
// Firefox shows what there is of a cut PNG, JPEG, GIF or BMP, and Chromium
// takes a PNG whose last chunk is cut. So the page looks for the end itself
// before it lets the browser decode.
#pragma once

#include <cstddef>
#include <cstdint>

// `bytes` is the whole file, whose header ReadDeclaredSize has read: true when
// a PNG's chunks run out before IEND, a JPEG's data before its end-of-image
// marker, a GIF's before the end of its first frame, a BMP's before its rows
// or its run-length stream's end, a WebP's before the length its RIFF header
// gives, or an AVIF's boxes before their ends. False for a whole file, and
// for one of no format the page takes (ReadDeclaredSize refuses those).
bool IsCutShort(const uint8_t* bytes, size_t size);
