// What a dithered picture looks like at the scale of its pixels, against
// the picture before palette mapping: the blurred CIEDE2000, and four plain
// counts of colour confetti. Written apart from the picture path's code, in
// double precision.
//
//   pixel_measures [--points N] --palette PALETTE.ppm REFERENCE.png CANDIDATE.png...
//   pixel_measures --self-check
//
// For each candidate it prints one line of six figures:
//
//   D15 D40  the blurred CIEDE2000: both pictures in linear light blurred
//            by one Gaussian of sigma 3 minutes of arc (0.05 degrees), the
//            same on red, green and blue: 0.75 pixels at 15 pixels per
//            degree (the handheld at 30 cm), 2 at 40 (a desktop screen at
//            1:1); convolved with the pixel's square, the picture mirrored
//            at its edges (eye_filters.cpp); then CIELAB (D65) and the mean
//            CIEDE2000 over N x N points in each pixel (--points, 4 unless
//            given), so over the pixels.
//   OFF-TWO  the share of pixels (in %) whose colour is neither of the two
//            palette colours nearest (Delta E*ab) to the reference pixel.
//   SPECKS   the share of pixels (in %) whose CIELAB chroma C*ab exceeds the
//            reference pixel's by more than 25.
//   AB L     the mean, over the pixels, of each pixel's a*b* error
//            sqrt(Delta a*^2 + Delta b*^2) and of its |Delta L*|, unblurred.
//
// Every candidate pixel must be one of the palette's colours (status 3
// otherwise), as scielab checks.
//
// --self-check: CIEDE2000 against the 34 pairs of Sharma, Wu and Dalal
// (2005), both ways round, to the 4 decimals they give; identical pictures
// give 0, two uniform pictures the plain CIEDE2000 of their colours; the
// blur's weights against the normal density of sigma 0.75 and 2 pixels
// integrated over each pixel by Simpson's rule; the confetti counts on a
// small picture whose counts are known; the filters' own checks. Status 1
// when one fails.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "eye_filters.h"
#include "png_files.h"

namespace {

const double kPixelsPerDegree[2] = {15, 40};
const double kBlurDegrees = 0.05;  // sigma, 3 minutes of arc
const double kSpeckChroma = 25;    // C*ab above the reference pixel's that makes a speck

const double kPi = 3.14159265358979323846;
double Degrees(double radians) { return radians * 180 / kPi; }
double Radians(double degrees) { return degrees * kPi / 180; }

// CIEDE2000 (CIE 142-2001), as Sharma, Wu and Dalal write it out step by
// step in "The CIEDE2000 color-difference formula: implementation notes,
// supplementary test data, and mathematical observations" (Color Research
// and Application 30(1), 2005), equations 1-17, with kL = kC = kH = 1.
double Ciede2000(const double* lab1, const double* lab2)
{
    const double pow25To7 = 6103515625.0;  // 25^7
    double c1 = std::hypot(lab1[1], lab1[2]), c2 = std::hypot(lab2[1], lab2[2]);
    double meanC7 = std::pow((c1 + c2) / 2, 7);
    double g = 0.5 * (1 - std::sqrt(meanC7 / (meanC7 + pow25To7)));
    double a1 = (1 + g) * lab1[1], a2 = (1 + g) * lab2[1];
    double cp1 = std::hypot(a1, lab1[2]), cp2 = std::hypot(a2, lab2[2]);
    auto hue = [](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        double h = Degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    double h1 = hue(lab1[2], a1), h2 = hue(lab2[2], a2);

    double deltaL = lab2[0] - lab1[0], deltaC = cp2 - cp1, deltah = 0;
    if (cp1 * cp2 != 0) {
        deltah = h2 - h1;
        if (deltah > 180)
            deltah -= 360;
        else if (deltah < -180)
            deltah += 360;
    }
    double deltaH = 2 * std::sqrt(cp1 * cp2) * std::sin(Radians(deltah / 2));

    double meanL = (lab1[0] + lab2[0]) / 2, meanC = (cp1 + cp2) / 2, meanH = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::fabs(h1 - h2) <= 180)
            meanH = (h1 + h2) / 2;
        else
            meanH = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    double t = 1 - 0.17 * std::cos(Radians(meanH - 30)) + 0.24 * std::cos(Radians(2 * meanH)) +
               0.32 * std::cos(Radians(3 * meanH + 6)) - 0.20 * std::cos(Radians(4 * meanH - 63));
    double deltaTheta = 30 * std::exp(-((meanH - 275) / 25) * ((meanH - 275) / 25));
    double meanC7p = std::pow(meanC, 7);
    double rC = 2 * std::sqrt(meanC7p / (meanC7p + pow25To7));
    double l50 = (meanL - 50) * (meanL - 50);
    double sL = 1 + 0.015 * l50 / std::sqrt(20 + l50), sC = 1 + 0.045 * meanC, sH = 1 + 0.015 * meanC * t;
    double rT = -std::sin(Radians(2 * deltaTheta)) * rC;
    double l = deltaL / sL, c = deltaC / sC, h = deltaH / sH;
    return std::sqrt(l * l + c * c + h * h + rT * c * h);
}

// The blur of one viewing distance, the same along rows and columns (the
// pictures measured are square or the filter is made for each side).
struct Blur {
    FoldedFilter columns, rows;
};

Blur MakeBlur(int width, int height, double pixelsPerDegree, const Sampling& sampling)
{
    // MakeFoldedFilter's Gaussian is exp(-r^2 / s^2): s = sigma sqrt 2.
    double s = kBlurDegrees * pixelsPerDegree * std::sqrt(2.0);
    Blur blur{MakeFoldedFilter(width, s, sampling), {}};
    blur.rows = height == width ? blur.columns : MakeFoldedFilter(height, s, sampling);
    return blur;
}

// CIELAB at every comparison point of the blurred picture: 3 values a point.
std::vector<double> BlurredLab(const SrgbPicture& picture, const Blur& blur)
{
    Plane rgb[3], blurred[3];
    LinearPlanes(picture, rgb);
    for (int c = 0; c < 3; ++c) {
        blurred[c].width = blur.columns.outputs;
        blurred[c].height = blur.rows.outputs;
        blurred[c].values.assign(static_cast<size_t>(blurred[c].width) * blurred[c].height, 0.0);
        AddFiltered(rgb[c], blur.columns, blur.rows, 1.0, &blurred[c]);
    }
    size_t count = blurred[0].values.size();
    std::vector<double> lab(3 * count);
    for (size_t i = 0; i < count; ++i) {
        double xyz[3];
        for (int r = 0; r < 3; ++r)
            xyz[r] = kRgbToXyz[r][0] * blurred[0].values[i] + kRgbToXyz[r][1] * blurred[1].values[i] +
                     kRgbToXyz[r][2] * blurred[2].values[i];
        XyzToLab(xyz, &lab[3 * i]);
    }
    return lab;
}

double MeanCiede2000(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += 3) sum += Ciede2000(&a[i], &b[i]);
    return sum / (a.size() / 3);
}

// The palette's distinct colours, each with its CIELAB.
struct PaletteLab {
    std::vector<long> colours;
    std::vector<double> lab;  // 3 values a colour
};

PaletteLab MakePaletteLab(const std::vector<long>& palette)
{
    PaletteLab p;
    for (long c : palette)
        if (std::find(p.colours.begin(), p.colours.end(), c) == p.colours.end()) p.colours.push_back(c);
    SrgbPicture row{static_cast<int>(p.colours.size()), 1, {}};
    for (long c : p.colours)
        for (int shift : {16, 8, 0}) row.samples.push_back((c >> shift & 0xFF) / 255.0);
    p.lab = PixelLab(row);
    return p;
}

long PixelColour(const SrgbPicture& picture, size_t i)
{
    return std::lround(picture.samples[3 * i] * 255) << 16 | std::lround(picture.samples[3 * i + 1] * 255) << 8 |
           std::lround(picture.samples[3 * i + 2] * 255);
}

struct Confetti {
    double offTwo = 0;  // %
    double specks = 0;  // %
    double abError = 0;
    double lightnessError = 0;
};

Confetti CountConfetti(const std::vector<double>& referenceLab, const SrgbPicture& candidate, const PaletteLab& palette)
{
    Confetti confetti;
    std::vector<double> candidateLab = PixelLab(candidate);
    size_t count = referenceLab.size() / 3;
    for (size_t i = 0; i < count; ++i) {
        const double* r = &referenceLab[3 * i];
        const double* c = &candidateLab[3 * i];
        // The two palette colours nearest to the reference pixel.
        double nearest[2] = {1e300, 1e300};
        long nearestColour[2] = {-1, -1};
        for (size_t k = 0; k < palette.colours.size(); ++k) {
            const double* p = &palette.lab[3 * k];
            double d = (p[0] - r[0]) * (p[0] - r[0]) + (p[1] - r[1]) * (p[1] - r[1]) + (p[2] - r[2]) * (p[2] - r[2]);
            if (d < nearest[0]) {
                nearest[1] = nearest[0], nearestColour[1] = nearestColour[0];
                nearest[0] = d, nearestColour[0] = palette.colours[k];
            } else if (d < nearest[1]) {
                nearest[1] = d, nearestColour[1] = palette.colours[k];
            }
        }
        long colour = PixelColour(candidate, i);
        if (colour != nearestColour[0] && colour != nearestColour[1]) confetti.offTwo += 1;
        if (std::hypot(c[1], c[2]) > std::hypot(r[1], r[2]) + kSpeckChroma) confetti.specks += 1;
        confetti.abError += std::hypot(c[1] - r[1], c[2] - r[2]);
        confetti.lightnessError += std::fabs(c[0] - r[0]);
    }
    confetti.offTwo *= 100.0 / count;
    confetti.specks *= 100.0 / count;
    confetti.abError /= count;
    confetti.lightnessError /= count;
    return confetti;
}

// The blurred CIEDE2000 of each candidate at each viewing distance:
// results[distance][candidate].
void MeasureBlurred(const SrgbPicture& reference, const std::vector<SrgbPicture>& candidates, const Sampling& sampling,
                    std::vector<double> results[2])
{
    for (int d = 0; d < 2; ++d) {
        Blur blur = MakeBlur(reference.width, reference.height, kPixelsPerDegree[d], sampling);
        std::vector<double> referenceLab = BlurredLab(reference, blur);
        results[d].clear();
        for (const SrgbPicture& candidate : candidates) results[d].push_back(MeanCiede2000(referenceLab, BlurredLab(candidate, blur)));
    }
}

// --- The self-check.

// Sharma, Wu and Dalal (2005), table 1: L*1 a*1 b*1, L*2 a*2 b*2, Delta E00.
const double kSharmaPairs[34][7] = {
    {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
    {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
    {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
    {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
    {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
    {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
    {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
    {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
    {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
    {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
    {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
    {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
    {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
    {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
    {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
    {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
    {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
    {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
    {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
    {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
};

bool CheckSharmaPairs()
{
    // Each pair's figure, rounded to 4 decimals as the table gives it, must
    // be the table's, whichever colour comes first.
    double worst = 0;
    int wrong = 0;
    for (const auto& pair : kSharmaPairs) {
        for (int order = 0; order < 2; ++order) {
            double e = order == 0 ? Ciede2000(&pair[0], &pair[3]) : Ciede2000(&pair[3], &pair[0]);
            worst = std::fmax(worst, std::fabs(e - pair[6]));
            if (std::fabs(std::round(e * 1e4) / 1e4 - pair[6]) > 1e-9) {
                std::printf("pair (%.4f %.4f %.4f) (%.4f %.4f %.4f): %.6f, the table %.4f\n", pair[0], pair[1], pair[2], pair[3],
                            pair[4], pair[5], e, pair[6]);
                ++wrong;
            }
        }
    }
    char what[160];
    std::snprintf(what, sizeof what,
                  "CIEDE2000 on Sharma, Wu and Dalal's 34 pairs both ways round, pairs off at 4 decimals (largest difference %.2g)", worst);
    return Check(what, wrong, 0);
}

double PlainCiede2000(const double a[3], const double b[3])
{
    SrgbPicture pair{2, 1, {a[0], a[1], a[2], b[0], b[1], b[2]}};
    std::vector<double> lab = PixelLab(pair);
    return Ciede2000(&lab[0], &lab[3]);
}

// The blur's weights at every point of a 40-pixel line, in its middle where
// the mirror is out of reach, against the normal density of sigma pixels
// integrated over each pixel by Simpson's rule.
double BlurAgainstNormalDensity(double pixelsPerDegree)
{
    Sampling sampling;
    const int n = 40;
    double sigma = kBlurDegrees * pixelsPerDegree;
    Blur blur = MakeBlur(n, n, pixelsPerDegree, sampling);
    double worst = 0;
    for (int o = 16 * sampling.points; o < 24 * sampling.points; ++o) {
        double t = (o + 0.5) / sampling.points;
        for (int j = 0; j < n; ++j) {
            const int steps = 200;
            double sum = 0;
            for (int k = 0; k <= steps; ++k) {
                double u = j + static_cast<double>(k) / steps, z = (u - t) / sigma;
                double density = std::exp(-z * z / 2) / (sigma * std::sqrt(2 * kPi));
                sum += density * (k == 0 || k == steps ? 1 : k % 2 == 1 ? 4 : 2);
            }
            worst = std::fmax(worst, std::fabs(sum / (3.0 * steps) - blur.columns.weights[static_cast<size_t>(o) * n + j]));
        }
    }
    return worst;
}

bool CheckConfetti()
{
    // Reference: four mid-grey pixels. The palette: black, grey 0x999999 and
    // 0x666666 (the two nearest to the grey), white, pure red. Candidates
    // as (the four pixels' colours, off-two %, specks %).
    const double grey = 0.5;
    SrgbPicture reference{4, 1, std::vector<double>(12, grey)};
    std::vector<long> palette = {0x000000, 0x999999, 0x666666, 0xFFFFFF, 0xFF0000, 0x999999};
    PaletteLab paletteLab = MakePaletteLab(palette);
    struct Row {
        long colours[4];
        double offTwo, specks;
    };
    const Row rows[] = {
        {{0x999999, 0x666666, 0x999999, 0x666666}, 0, 0},
        {{0x999999, 0x000000, 0xFFFFFF, 0x666666}, 50, 0},
        {{0xFF0000, 0x999999, 0x999999, 0x999999}, 25, 25},
    };
    std::vector<double> referenceLab = PixelLab(reference);
    double worst = 0;
    for (const Row& row : rows) {
        SrgbPicture candidate{4, 1, {}};
        for (long c : row.colours)
            for (int shift : {16, 8, 0}) candidate.samples.push_back((c >> shift & 0xFF) / 255.0);
        Confetti confetti = CountConfetti(referenceLab, candidate, paletteLab);
        worst = std::fmax(worst, std::fmax(std::fabs(confetti.offTwo - row.offTwo), std::fabs(confetti.specks - row.specks)));
    }
    return Check("off-two and specks on a grey picture of four pixels, three candidates (% apart)", worst, 1e-12);
}

int SelfCheck()
{
    bool passed = CheckSharmaPairs();
    Sampling sampling;

    SrgbPicture noise = Noise(48, 40, 7);
    std::vector<double> results[2];
    MeasureBlurred(noise, {noise}, sampling, results);
    passed &= Check("identical pictures at 15 and 40 pixels per degree", std::fmax(results[0][0], results[1][0]), 0);

    // Two uniform pictures: the blur has unit sum, the mirrored picture is
    // uniform, so each blurred picture keeps its colour.
    for (const auto& pair : kUniformPairs) {
        double plain = PlainCiede2000(pair[0], pair[1]);
        MeasureBlurred(Uniform(40, 30, pair[0]), {Uniform(40, 30, pair[1])}, sampling, results);
        char what[160];
        std::snprintf(what, sizeof what, "uniform (%.2f %.2f %.2f) against (%.2f %.2f %.2f), plain CIEDE2000 %.4f, at 15 and 40",
                      pair[0][0], pair[0][1], pair[0][2], pair[1][0], pair[1][1], pair[1][2], plain);
        passed &= Check(what, std::fmax(std::fabs(results[0][0] - plain), std::fabs(results[1][0] - plain)), 1e-9 * plain);
    }
    for (double ppd : kPixelsPerDegree) {
        char what[160];
        std::snprintf(what, sizeof what, "blur of sigma %.2f pixels against the normal density over each pixel, largest weight apart",
                      kBlurDegrees * ppd);
        passed &= Check(what, BlurAgainstNormalDensity(ppd), 1e-9);
    }
    passed &= CheckConfetti();
    passed &= CheckFoldedFilters();
    std::printf("%s\n", passed ? "self-check passed" : "self-check FAILED");
    return passed ? 0 : 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: pixel_measures [--points N] --palette PALETTE.ppm REFERENCE.png CANDIDATE.png...\n"
                         "       pixel_measures --self-check\n");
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
        else if (std::strcmp(argv[i], "--palette") == 0)
            palettePath = argv[i + 1];
        else
            return Usage();
    }
    if (argc - i < 2 || palettePath == nullptr || sampling.points < 1 || sampling.points > 32) return Usage();
    std::vector<long> palette;
    if (!ReadPalette(palettePath, &palette)) return 1;
    PaletteLab paletteLab = MakePaletteLab(palette);
    SrgbPicture reference;
    std::vector<SrgbPicture> candidates;
    int status = ReadMeasuredPictures(argv[i], argv + i + 1, argc - i - 1, &palette, &reference, &candidates);
    if (status != 0) return status;
    std::vector<double> results[2];
    MeasureBlurred(reference, candidates, sampling, results);
    std::vector<double> referenceLab = PixelLab(reference);
    for (size_t c = 0; c < candidates.size(); ++c) {
        Confetti confetti = CountConfetti(referenceLab, candidates[c], paletteLab);
        std::printf("%.4f %.4f %.3f %.3f %.4f %.4f\n", results[0][c], results[1][c], confetti.offTwo, confetti.specks, confetti.abError,
                    confetti.lightnessError);
    }
    return 0;
}
