// S-CIELAB (Zhang and Wandell): how far a picture looks from another when
// the eye blurs it at a viewing distance given in pixels per degree. Written
// apart from the picture path's code, in double precision.
//
//   scielab [--points N] [--pixel-samples N] [--palette PALETTE.ppm] REFERENCE.png CANDIDATE.png...
//   scielab --self-check
//
// For each candidate it prints one line of four figures: the mean Delta
// E*ab at 15 and at 40 pixels per degree (a 160 x 160 handheld screen of
// 0.36 mm pixels held at 30 cm, and a desktop screen showing the picture
// 1:1) with the opponent matrix of the S-CIELAB toolbox, then the same two
// with the matrix printed in the 1997 paper.
//
// Both pictures: sRGB -> linear light -> XYZ (D65) -> the opponent channels
// O1, O2, O3; each channel filtered by its sum of Gaussians exp(-r^2/s^2),
// s = spread x pixels per degree, each Gaussian of unit sum; back to XYZ,
// then CIELAB (D65); the mean Delta E*ab between the two.
//
// The picture on the screen is made of square pixels, so each Gaussian is
// convolved with the square: exactly, by the error function (the default),
// or with --pixel-samples N by N x N point samples in each pixel
// (--pixel-samples 1 is the classic model of pixels as points). The filtered
// pictures are compared at N x N points in each pixel (--points, 4 unless
// given) and the Delta E averaged over all of them. The picture is mirrored
// at its edges, and mirrored again at the mirror's far edge, as far out as
// the widest Gaussian reaches: the 7 degree luminance Gaussian at 40 pixels
// per degree has s = 280 pixels, far wider than the picture, and sees the
// mirrored picture repeated many times over (eye_filters.cpp).
//
// --palette: also fail (status 3) when a candidate has a pixel whose colour
// is none of the palette file's colours (a binary PPM).
//
// --self-check: checks the measure against what it must give (identical
// pictures 0; two uniform pictures the plain Delta E*ab of their colours,
// every filter having unit sum, with either matrix; the folded weights
// against the mirrored picture built out tile by tile; the point-sampled
// squares against the exact ones) and prints each check's figure; status 1
// when one fails.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "eye_filters.h"
#include "png_files.h"

namespace {

const double kPixelsPerDegree[2] = {15, 40};

struct Gaussian {
    double spreadDegrees;
    double weight;
};

// The spreads and weights for O1, O2, O3 of the S-CIELAB toolbox's
// separableFilters.m.
const Gaussian kO1[] = {{0.05, 1.00327}, {0.225, 0.114416}, {7.0, -0.117686}};
const Gaussian kO2[] = {{0.0685, 0.616725}, {0.826, 0.383275}};
const Gaussian kO3[] = {{0.0920, 0.567885}, {0.6451, 0.432115}};

struct ChannelFilter {
    const Gaussian* gaussians;
    int count;
};
const ChannelFilter kChannelFilters[3] = {{kO1, 3}, {kO2, 2}, {kO3, 2}};

// XYZ to the opponent channels. The toolbox's (cmatrix.m, 'xyz2opp', its
// authors' own code) is the measure; the 1997 paper prints -0.077 where
// the toolbox has +0.0771569 (the red-green channel's Z), and is kept as a
// second figure beside it.
const double kToolboxXyzToOpponent[3][3] = {{0.2787336, 0.7218031, -0.1065520},
                                            {-0.4487736, 0.2898056, 0.0771569},
                                            {0.0859513, -0.5899859, 0.5011089}};
const double kPaperXyzToOpponent[3][3] = {{0.279, 0.72, -0.107}, {-0.449, 0.29, -0.077}, {0.086, -0.59, 0.501}};
const double (*const kMatrices[2])[3] = {kToolboxXyzToOpponent, kPaperXyzToOpponent};

// The three opponent channels of a picture.
void Opponent(const SrgbPicture& picture, const double xyzToOpponent[3][3], Plane channels[3])
{
    Plane rgb[3];
    LinearPlanes(picture, rgb);
    double m[3][3];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            m[c][k] = xyzToOpponent[c][0] * kRgbToXyz[0][k] + xyzToOpponent[c][1] * kRgbToXyz[1][k] + xyzToOpponent[c][2] * kRgbToXyz[2][k];
    for (int c = 0; c < 3; ++c) {
        channels[c] = rgb[c];
        for (size_t i = 0; i < rgb[0].values.size(); ++i)
            channels[c].values[i] = m[c][0] * rgb[0].values[i] + m[c][1] * rgb[1].values[i] + m[c][2] * rgb[2].values[i];
    }
}

// The filters of one viewing distance for a picture of width x height.
struct Filters {
    std::vector<FoldedFilter> columns[3], rows[3];  // one a Gaussian of each channel
};

Filters MakeFilters(int width, int height, double pixelsPerDegree, const Sampling& sampling)
{
    Filters filters;
    for (int c = 0; c < 3; ++c)
        for (int g = 0; g < kChannelFilters[c].count; ++g) {
            double s = kChannelFilters[c].gaussians[g].spreadDegrees * pixelsPerDegree;
            filters.columns[c].push_back(MakeFoldedFilter(width, s, sampling));
            filters.rows[c].push_back(height == width ? filters.columns[c].back() : MakeFoldedFilter(height, s, sampling));
        }
    return filters;
}

// CIELAB (D65) at every comparison point of the filtered picture: 3 values a point.
std::vector<double> FilteredLab(const SrgbPicture& picture, const double xyzToOpponent[3][3], const Filters& filters,
                                const Sampling& sampling)
{
    Plane channels[3], filtered[3];
    Opponent(picture, xyzToOpponent, channels);
    int wideW = picture.width * sampling.points, wideH = picture.height * sampling.points;
    for (int c = 0; c < 3; ++c) {
        filtered[c].width = wideW;
        filtered[c].height = wideH;
        filtered[c].values.assign(static_cast<size_t>(wideW) * wideH, 0.0);
        for (int g = 0; g < kChannelFilters[c].count; ++g)
            AddFiltered(channels[c], filters.columns[c][g], filters.rows[c][g], kChannelFilters[c].gaussians[g].weight, &filtered[c]);
    }
    double opponentToXyz[3][3];
    Invert3(xyzToOpponent, opponentToXyz);
    size_t count = static_cast<size_t>(wideW) * wideH;
    std::vector<double> lab(3 * count);
    for (size_t i = 0; i < count; ++i) {
        double xyz[3];
        for (int r = 0; r < 3; ++r)
            xyz[r] = opponentToXyz[r][0] * filtered[0].values[i] + opponentToXyz[r][1] * filtered[1].values[i] +
                     opponentToXyz[r][2] * filtered[2].values[i];
        XyzToLab(xyz, &lab[3 * i]);
    }
    return lab;
}

double MeanDeltaE(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        sum += std::sqrt((a[i] - b[i]) * (a[i] - b[i]) + (a[i + 1] - b[i + 1]) * (a[i + 1] - b[i + 1]) +
                         (a[i + 2] - b[i + 2]) * (a[i + 2] - b[i + 2]));
    return sum / (a.size() / 3);
}

// The mean Delta E*ab of each candidate against the reference, with each
// matrix at each viewing distance: results[2 x matrix + distance][candidate].
void Measure(const SrgbPicture& reference, const std::vector<SrgbPicture>& candidates, const Sampling& sampling,
             std::vector<double> results[4])
{
    for (int d = 0; d < 2; ++d) {
        Filters filters = MakeFilters(reference.width, reference.height, kPixelsPerDegree[d], sampling);
        for (int m = 0; m < 2; ++m) {
            std::vector<double> referenceLab = FilteredLab(reference, kMatrices[m], filters, sampling);
            results[2 * m + d].clear();
            for (const SrgbPicture& candidate : candidates)
                results[2 * m + d].push_back(MeanDeltaE(referenceLab, FilteredLab(candidate, kMatrices[m], filters, sampling)));
        }
    }
}

// --- The self-check.

double PlainDeltaE(const double a[3], const double b[3])
{
    SrgbPicture pair{2, 1, {a[0], a[1], a[2], b[0], b[1], b[2]}};
    std::vector<double> lab = PixelLab(pair);
    return std::sqrt((lab[0] - lab[3]) * (lab[0] - lab[3]) + (lab[1] - lab[4]) * (lab[1] - lab[4]) +
                     (lab[2] - lab[5]) * (lab[2] - lab[5]));
}

int SelfCheck()
{
    bool passed = true;
    Sampling sampling;

    // Identical pictures: the same arithmetic on both, so exactly 0.
    SrgbPicture noise = Noise(48, 40, 7);
    std::vector<double> results[4];
    Measure(noise, {noise}, sampling, results);
    for (int r = 0; r < 4; ++r) {
        char what[120];
        std::snprintf(what, sizeof what, "identical pictures at %g pixels per degree, the %s's matrix", kPixelsPerDegree[r % 2],
                      r < 2 ? "toolbox" : "paper");
        passed &= Check(what, results[r][0], 0);
    }

    // Two uniform pictures: every filter has unit sum, the mirrored picture
    // is uniform, so each filtered picture keeps its colour, whatever the
    // opponent matrix.
    for (const auto& pair : kUniformPairs) {
        double plain = PlainDeltaE(pair[0], pair[1]);
        Measure(Uniform(40, 30, pair[0]), {Uniform(40, 30, pair[1])}, sampling, results);
        double worst = 0;
        for (int r = 0; r < 4; ++r) worst = std::fmax(worst, std::fabs(results[r][0] - plain));
        char what[160];
        std::snprintf(what, sizeof what,
                      "uniform (%.2f %.2f %.2f) against (%.2f %.2f %.2f), plain Delta E %.4f, at 15 and 40, both matrices",
                      pair[0][0], pair[0][1], pair[0][2], pair[1][0], pair[1][1], pair[1][2], plain);
        passed &= Check(what, worst, 1e-9 * plain);
    }
    passed &= CheckFoldedFilters();
    std::printf("%s\n", passed ? "self-check passed" : "self-check FAILED");
    return passed ? 0 : 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: scielab [--points N] [--pixel-samples N] [--palette PALETTE.ppm] REFERENCE.png CANDIDATE.png...\n"
                         "       scielab --self-check\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--self-check") == 0) return SelfCheck();
    Sampling sampling;
    const char* palettePath = nullptr;
    int i = 1;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (std::strcmp(argv[i], "--points") == 0)
            sampling.points = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--pixel-samples") == 0)
            sampling.pixelSamples = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--palette") == 0)
            palettePath = argv[i + 1];
        else
            return Usage();
    }
    if (argc - i < 2 || sampling.points < 1 || sampling.points > 32 || sampling.pixelSamples < 0 || sampling.pixelSamples > 32)
        return Usage();
    std::vector<long> palette;
    if (palettePath != nullptr && !ReadPalette(palettePath, &palette)) return 1;
    SrgbPicture reference;
    std::vector<SrgbPicture> candidates;
    int status = ReadMeasuredPictures(argv[i], argv + i + 1, argc - i - 1, palettePath != nullptr ? &palette : nullptr, &reference,
                                      &candidates);
    if (status != 0) return status;
    std::vector<double> results[4];
    Measure(reference, candidates, sampling, results);
    for (size_t c = 0; c < candidates.size(); ++c)
        std::printf("%.4f %.4f %.4f %.4f\n", results[0][c], results[1][c], results[2][c], results[3][c]);
    return 0;
}
