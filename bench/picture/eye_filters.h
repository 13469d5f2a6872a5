// What the quality benchmark's measures of the eye share (scielab.cpp,
// pixel_measures.cpp): sRGB to linear light, XYZ and CIELAB (D65), and
// Gaussian filters of a picture of square pixels mirrored at its edges.
// Written apart from the picture path's code, in double precision.
#pragma once

#include <vector>

#include "png_files.h"

// How a picture is filtered and compared: at points x points in each pixel;
// each Gaussian convolved with the pixel's square exactly (pixelSamples 0)
// or with pixelSamples x pixelSamples point samples of it (1: the classic
// model of pixels as points).
struct Sampling {
    int points = 4;
    int pixelSamples = 0;
};

// One channel of a picture, `width` values a row.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<double> values;
};

// The weights that take a line of `pixels` values to `outputs` values of the
// filtered line; row o holds the weight of each pixel, nonzero only from
// first[o] to last[o]. column p is nonzero only from firstRow[p] to lastRow[p].
struct FoldedFilter {
    int outputs = 0;
    int pixels = 0;
    std::vector<double> weights;  // outputs x pixels
    std::vector<int> first, last;
    std::vector<int> firstRow, lastRow;
};

// sRGB's primaries to XYZ (D65).
extern const double kRgbToXyz[3][3];

double SrgbToLinear(double encoded);
void Invert3(const double m[3][3], double inverse[3][3]);
// CIELAB (D65, the white sRGB's (1, 1, 1), so that it is L* = 100 exactly).
void XyzToLab(const double xyz[3], double lab[3]);
// The CIELAB of each pixel of a picture, unfiltered: 3 values a pixel.
std::vector<double> PixelLab(const SrgbPicture& picture);
// The linear-light red, green and blue planes of a picture.
void LinearPlanes(const SrgbPicture& picture, Plane planes[3]);

// The filter of one Gaussian exp(-r^2 / s^2) of unit sum, s in pixels,
// along a line of n pixels mirrored at both ends (and the mirror at its far
// end, as far out as the Gaussian reaches), at sampling.points points a pixel.
FoldedFilter MakeFoldedFilter(int n, double s, const Sampling& sampling);
// out += weight x (columns applied along the rows, rows applied down the
// columns) of `plane`: `out` is rows.outputs x columns.outputs.
void AddFiltered(const Plane& plane, const FoldedFilter& columns, const FoldedFilter& rows, double weight, Plane* out);

// Prints one self-check's line; true when |value| <= limit.
bool Check(const char* what, double value, double limit);
// The filters' own checks (the folded weights against the mirrored plane
// summed in two dimensions; point samples against exact squares).
bool CheckFoldedFilters();
// A picture with detail at every scale: fixed pseudo-random values.
SrgbPicture Noise(int width, int height, unsigned seed);
SrgbPicture Uniform(int width, int height, const double rgb[3]);

// Three pairs of colours, sRGB-encoded, whose uniform pictures the
// self-checks measure: from a small difference to white against red.
extern const double kUniformPairs[3][2][3];

// Reads a binary PPM of 8-bit colours (the palette): each colour as
// 0xRRGGBB. False, with a message, when it cannot be read.
bool ReadPalette(const char* path, std::vector<long>* colours);

// Reads the reference and the candidates to measure against it: 0, or the
// program's exit status with a message on standard error (1: a file cannot
// be read or its size differs from the reference's; 3: a candidate has a
// pixel whose colour is none of `palette`, when a palette is given).
int ReadMeasuredPictures(const char* referencePath, char** candidatePaths, int count, const std::vector<long>* palette,
                         SrgbPicture* reference, std::vector<SrgbPicture>* candidates);
