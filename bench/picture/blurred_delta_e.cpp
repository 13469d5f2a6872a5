// The quality benchmark's measure of how far a Palm picture looks from the
// picture it was made from: both in linear-light sRGB, each channel blurred
// with a Gaussian of sigma 1 pixel (edges reflected), then CIELAB (D65), and
// the mean Delta E*ab over the picture. Written apart from the picture path's
// own code, in double precision.
//
//   blurred_delta_e REFERENCE.png CANDIDATE.png [--palette]
//
// Prints the mean. --palette also checks that every pixel of the candidate is
// one of the Palm palette's entries 0-229 and fails (status 3) when not.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "palette.h"
#include "png_files.h"

namespace {

const double kSigma = 1.0;
const int kRadius = 4;  // the kernel's weights past 4 sigma are below 0.0002 of its middle

double Linear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Index of a pixel at `i` along a side of `n` pixels, reflected about the
// edges (… c b a | a b c …), as the edge pixels repeated in mirror order.
int Reflect(int i, int n)
{
    while (i < 0 || i >= n) i = i < 0 ? -1 - i : 2 * n - 1 - i;
    return i;
}

// The Gaussian blur of one channel (stride 3 in `values`), separably.
void Blur(std::vector<double>* values, int width, int height, int channel)
{
    double kernel[2 * kRadius + 1], sum = 0;
    for (int k = -kRadius; k <= kRadius; ++k) sum += kernel[k + kRadius] = std::exp(-k * k / (2 * kSigma * kSigma));
    for (double& w : kernel) w /= sum;
    std::vector<double> line(static_cast<size_t>(width) * height);
    std::vector<double>& v = *values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0;
            for (int k = -kRadius; k <= kRadius; ++k) s += kernel[k + kRadius] * v[3 * (y * width + Reflect(x + k, width)) + channel];
            line[y * width + x] = s;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0;
            for (int k = -kRadius; k <= kRadius; ++k) s += kernel[k + kRadius] * line[Reflect(y + k, height) * width + x];
            v[3 * (y * width + x) + channel] = s;
        }
}

void Lab(const double* rgb, double lab[3])
{
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
    double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
    double fx = f(x / 0.95047), fy = f(y / 1.0), fz = f(z / 1.08883);
    lab[0] = 116 * fy - 16;
    lab[1] = 500 * (fx - fy);
    lab[2] = 200 * (fy - fz);
}

std::vector<double> BlurredLinear(const SrgbPicture& picture)
{
    std::vector<double> values(picture.samples.size());
    for (size_t i = 0; i < values.size(); ++i) values[i] = Linear(picture.samples[i]);
    for (int channel = 0; channel < 3; ++channel) Blur(&values, picture.width, picture.height, channel);
    return values;
}

// Pixels whose colour is none of entries 0-229.
int OutsidePalette(const SrgbPicture& picture)
{
    int outside = 0;
    for (size_t i = 0; i < picture.samples.size(); i += 3) {
        int r = static_cast<int>(std::lround(picture.samples[i] * 255)), g = static_cast<int>(std::lround(picture.samples[i + 1] * 255)),
            b = static_cast<int>(std::lround(picture.samples[i + 2] * 255));
        bool found = false;
        for (int j = 0; j < kFirstUnused && !found; ++j)
            found = PalmSystemPalette[j].red == r && PalmSystemPalette[j].green == g && PalmSystemPalette[j].blue == b;
        if (!found) ++outside;
    }
    return outside;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--palette") != 0)) {
        std::fprintf(stderr, "usage: blurred_delta_e REFERENCE.png CANDIDATE.png [--palette]\n");
        return 2;
    }
    SrgbPicture reference, candidate;
    if (!ReadPng(argv[1], &reference) || !ReadPng(argv[2], &candidate)) return 1;
    if (reference.width != candidate.width || reference.height != candidate.height) {
        std::fprintf(stderr, "%s is %d x %d, %s %d x %d\n", argv[1], reference.width, reference.height, argv[2],
                     candidate.width, candidate.height);
        return 1;
    }
    std::vector<double> a = BlurredLinear(reference), b = BlurredLinear(candidate);
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += 3) {
        double la[3], lb[3];
        Lab(&a[i], la);
        Lab(&b[i], lb);
        sum += std::sqrt((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1]) + (la[2] - lb[2]) * (la[2] - lb[2]));
    }
    std::printf("%.4f\n", sum / (a.size() / 3));
    if (argc == 4) {
        int outside = OutsidePalette(candidate);
        if (outside > 0) {
            std::fprintf(stderr, "%s: %d pixels are not entries 0-229 of the Palm palette\n", argv[2], outside);
            return 3;
        }
    }
    return 0;
}
