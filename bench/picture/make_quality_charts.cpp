// Writes the quality benchmark's three 160 x 160 colour charts into a folder,
// as 16-bit sRGB PNG files:
//   chart-hues.png       every hue at full saturation, light at the top, dark at the bottom
//   chart-ramps.png      eight saturated hues, each from black through the pure hue to white
//   chart-gradients.png  four smooth bands: grey, a sky, skin, foliage
//
//   make_quality_charts FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "png_files.h"

namespace {

const int kSide = 160;

struct Rgb {
    double red, green, blue;  // sRGB-encoded, 0 … 1
};

Rgb Mix(Rgb a, Rgb b, double t)
{
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

// Hue 0 … 6 (red, yellow, green, cyan, blue, magenta) at full saturation.
Rgb PureHue(double hue)
{
    auto channel = [hue](double offset) {
        double h = std::fmod(hue + offset, 6.0);
        return std::fmax(0.0, std::fmin(1.0, std::fabs(h - 3.0) - 1.0));
    };
    return {channel(0), channel(4), channel(2)};
}

// HSL with saturation 1: lightness 0 black, 0.5 the pure hue, 1 white.
Rgb HueAtLightness(double hue, double lightness)
{
    Rgb pure = PureHue(hue);
    return lightness < 0.5 ? Mix({0, 0, 0}, pure, 2 * lightness) : Mix(pure, {1, 1, 1}, 2 * lightness - 1);
}

bool WriteChart(const std::string& path, Rgb (*colourAt)(int x, int y))
{
    std::vector<uint16_t> rgb(3 * kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            Rgb c = colourAt(x, y);
            uint16_t* p = &rgb[3 * (y * kSide + x)];
            p[0] = static_cast<uint16_t>(std::lround(c.red * 65535));
            p[1] = static_cast<uint16_t>(std::lround(c.green * 65535));
            p[2] = static_cast<uint16_t>(std::lround(c.blue * 65535));
        }
    return WritePng16(path.c_str(), kSide, kSide, rgb.data());
}

Rgb Hues(int x, int y) { return HueAtLightness(6.0 * x / kSide, 0.95 - 0.9 * y / (kSide - 1)); }

Rgb Ramps(int x, int y)
{
    const double hues[8] = {0, 0.5, 1, 2, 3, 4, 4.6, 5};  // red, orange, yellow, green, cyan, blue, violet, magenta
    return HueAtLightness(hues[y / 20], x / (kSide - 1.0));
}

Rgb Gradients(int x, int y)
{
    struct Band {
        Rgb from, to;
    };
    const Band bands[4] = {
        {{0, 0, 0}, {1, 1, 1}},                   // grey
        {{0.10, 0.20, 0.45}, {0.70, 0.85, 0.98}},  // a sky
        {{0.45, 0.25, 0.15}, {0.98, 0.85, 0.75}},  // skin
        {{0.05, 0.20, 0.05}, {0.70, 0.85, 0.25}},  // foliage
    };
    const Band& band = bands[y / 40];
    return Mix(band.from, band.to, x / (kSide - 1.0));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_quality_charts FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    bool written = WriteChart(folder + "/chart-hues.png", Hues) && WriteChart(folder + "/chart-ramps.png", Ramps) &&
                   WriteChart(folder + "/chart-gradients.png", Gradients);
    return written ? 0 : 1;
}
