// Maps a 160 x 160 reference picture to the Palm palette as the tool would,
// for the quality benchmark, and optionally times the mapping.
//
//   quality_dither dither|nearest REFERENCE.png OUTPUT.png [ROUNDS]
//
// dither: DitherToPalmColours. nearest: each pixel rounded to sRGB bytes and
// given NearestPaletteIndex, the default mode's colours. The output is an
// 8-bit RGB PNG of the palette colours. With ROUNDS, the mapping runs that
// many times and the median time of one run is printed in milliseconds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "palette_mapping.h"
#include "palette.h"
#include "png_files.h"

namespace {

double Linear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

bool MapNearest(const SrgbPicture& reference, uint8_t indices[kPixelBytes])
{
    for (int i = 0; i < kFittedPixels; ++i) {
        const double* c = &reference.samples[3 * i];
        indices[i] = static_cast<uint8_t>(NearestPaletteIndex(static_cast<int>(std::lround(c[0] * 255)),
                                                              static_cast<int>(std::lround(c[1] * 255)),
                                                              static_cast<int>(std::lround(c[2] * 255))));
    }
    return true;
}

double Milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    bool dither = argc >= 4 && std::strcmp(argv[1], "dither") == 0;
    bool nearest = argc >= 4 && std::strcmp(argv[1], "nearest") == 0;
    int rounds = argc == 5 ? std::atoi(argv[4]) : 1;
    if ((!dither && !nearest) || argc > 5 || rounds < 1) {
        std::fprintf(stderr, "usage: quality_dither dither|nearest REFERENCE.png OUTPUT.png [ROUNDS]\n");
        return 2;
    }
    SrgbPicture reference;
    if (!ReadPng(argv[2], &reference)) return 1;
    if (reference.width != kBitmapWidth || reference.height != kBitmapHeight) {
        std::fprintf(stderr, "%s is %d x %d, not %d x %d\n", argv[2], reference.width, reference.height, kBitmapWidth,
                     kBitmapHeight);
        return 1;
    }
    std::vector<LinearColour> fitted(kFittedPixels);
    for (int i = 0; i < kFittedPixels; ++i)
        fitted[i] = {static_cast<float>(Linear(reference.samples[3 * i])), static_cast<float>(Linear(reference.samples[3 * i + 1])),
                     static_cast<float>(Linear(reference.samples[3 * i + 2]))};

    std::vector<uint8_t> indices(kPixelBytes);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        double start = Milliseconds();
        bool mapped = dither ? DitherToPalmColours(fitted.data(), indices.data()) : MapNearest(reference, indices.data());
        times.push_back(Milliseconds() - start);
        if (!mapped) {
            std::fprintf(stderr, "the dither ran out of memory\n");
            return 1;
        }
    }
    std::vector<uint8_t> rgb(3 * kFittedPixels);
    for (int i = 0; i < kFittedPixels; ++i) {
        const PaletteColour& c = PalmSystemPalette[indices[i]];
        rgb[3 * i] = c.red;
        rgb[3 * i + 1] = c.green;
        rgb[3 * i + 2] = c.blue;
    }
    if (!WritePng8(argv[3], kBitmapWidth, kBitmapHeight, rgb.data())) return 1;
    if (argc == 5) {
        std::sort(times.begin(), times.end());
        std::printf("%.2f\n", times[times.size() / 2]);
    }
    return 0;
}
