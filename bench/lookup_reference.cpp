// lookup_reference FILE...: the reference for the instruction counts. For
// each plain 8-bit bitmap named, it reads the file and builds its colour map
// outside the counted part, then LookUpPixels does nothing but the pixel
// mapping: 25,600 times, load a pixel byte, load the Palm index for it from
// the 256-byte colour map, store it back. That loop is the least any
// table-driven conversion executes per file. Run it under callgrind with
// --toggle-collect=LookUpPixels* so that only the loop is counted; it prints
// a checksum of the mapped pixels so the loop cannot be left out.

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "palette.h"
#include "palm_format.h"

// Not inlined, so callgrind can count it on its own; built with the same
// flags as the conversion.
__attribute__((noinline)) void LookUpPixels(const uint8_t colourMap[kPaletteSize], uint8_t* pixels)
{
    for (int i = 0; i < kPixelBytes; ++i) pixels[i] = colourMap[pixels[i]];
}

namespace {

const int kPaletteOffset = 54;  // after the 40-byte information header
const int kFileCapacity = 64 * 1024;

bool ReadPlainBitmap(const char* path, BitmapPaletteEntry palette[kPaletteSize], uint8_t pixels[kPixelBytes])
{
    static uint8_t file[kFileCapacity];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t length = read(fd, file, sizeof file);
    close(fd);
    if (length < kPaletteOffset) return false;
    uint32_t pixelOffset = file[10] | file[11] << 8 | file[12] << 16 | static_cast<uint32_t>(file[13]) << 24;
    if (pixelOffset + kPixelBytes > static_cast<size_t>(length) || kPaletteOffset + 4 * kPaletteSize > length) return false;
    memcpy(palette, file + kPaletteOffset, 4 * kPaletteSize);
    memcpy(pixels, file + pixelOffset, kPixelBytes);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    static uint8_t pixels[kPixelBytes];
    unsigned long checksum = 0;
    for (int i = 1; i < argc; ++i) {
        BitmapPaletteEntry palette[kPaletteSize];
        if (!ReadPlainBitmap(argv[i], palette, pixels)) {
            fprintf(stderr, "lookup_reference: %s is not a plain 160 x 160 8-bit bitmap\n", argv[i]);
            return 1;
        }
        uint8_t colourMap[kPaletteSize];
        BuildColourMap(palette, colourMap);
        LookUpPixels(colourMap, pixels);
        for (int k = 0; k < kPixelBytes; ++k) checksum = checksum * 31 + pixels[k];
    }
    printf("%lu\n", checksum);
    return 0;
}
