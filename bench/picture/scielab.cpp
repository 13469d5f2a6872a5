// S-CIELAB (Zhang and Wandell): how far a picture looks from another when
// the eye blurs it at a viewing distance given in pixels per degree. Written
// apart from the picture path's code, in double precision.
//
//   scielab [--points N] [--pixel-samples N] [--palette PALETTE.ppm] REFERENCE.png CANDIDATE.png...
//   scielab --self-check
//
// For each candidate it prints one line: the mean Delta E*ab at 15 and at 40
// pixels per degree (a 160 x 160 handheld screen of 0.36 mm pixels held at
// 30 cm, and a desktop screen showing the picture 1:1).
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
// mirrored picture repeated many times over. Each Gaussian is separable, so
// it is one matrix along the rows and one along the columns, each holding the
// weights of the extended line folded back onto the picture's pixels.
//
// --palette: also fail (status 3) when a candidate has a pixel whose colour
// is none of the palette file's colours (a binary PPM).
//
// --self-check: checks the measure against what it must give (identical
// pictures 0; two uniform pictures the plain Delta E*ab of their colours,
// every filter having unit sum; the folded weights against the mirrored
// picture built out tile by tile; the point-sampled squares against the
// exact ones) and prints each check's figure; status 1 when one fails.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "png_files.h"

namespace {

const double kPixelsPerDegree[2] = {15, 40};

struct Gaussian {
    double spreadDegrees;
    double weight;
};

// Zhang and Wandell's spreads and weights for O1, O2, O3.
const Gaussian kO1[] = {{0.05, 1.00327}, {0.225, 0.114416}, {7.0, -0.117686}};
const Gaussian kO2[] = {{0.0685, 0.616725}, {0.826, 0.383275}};
const Gaussian kO3[] = {{0.0920, 0.567885}, {0.6451, 0.432115}};

struct ChannelFilter {
    const Gaussian* gaussians;
    int count;
};
const ChannelFilter kChannelFilters[3] = {{kO1, 3}, {kO2, 2}, {kO3, 2}};

// sRGB's primaries to XYZ (D65), and XYZ to the opponent channels.
const double kRgbToXyz[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                {0.2126729, 0.7151522, 0.0721750},
                                {0.0193339, 0.1191920, 0.9503041}};
const double kXyzToOpponent[3][3] = {{0.279, 0.72, -0.107}, {-0.449, 0.29, -0.077}, {0.086, -0.59, 0.501}};

struct Settings {
    int points = 4;        // comparison points along each side of a pixel
    int pixelSamples = 0;  // 0: squares convolved exactly; N: N x N point samples a pixel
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

double Linear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

void Invert3(const double m[3][3], double inverse[3][3])
{
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // the cofactor of m[c][r], over the determinant
            int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
}

// The pixel that a unit cell [k, k + 1) of the line extended past a side of
// n pixels shows: the line mirrored at both edges, period 2n.
int FoldedPixel(long k, int n)
{
    long period = 2L * n;
    long r = ((k % period) + period) % period;
    return static_cast<int>(r < n ? r : period - 1 - r);
}

// The filter of one Gaussian of spread s pixels along a line of n pixels,
// evaluated at `points` points in each pixel. Pixel j covers [j, j + 1); the
// points are j + (a + 0.5) / points.
FoldedFilter MakeFoldedFilter(int n, double s, const Settings& settings)
{
    FoldedFilter f;
    f.outputs = n * settings.points;
    f.pixels = n;
    f.weights.assign(static_cast<size_t>(f.outputs) * n, 0.0);
    double reach = 12 * s + 2;  // exp(-144): nothing past it shows in a double
    for (int o = 0; o < f.outputs; ++o) {
        double t = (o + 0.5) / settings.points;
        double* row = &f.weights[static_cast<size_t>(o) * n];
        long from = static_cast<long>(std::floor(t - reach)), to = static_cast<long>(std::ceil(t + reach));
        if (settings.pixelSamples == 0) {
            // The Gaussian's integral over each cell: a difference of its
            // cumulative function, 0.5 erf((u - t) / s) at the cell's ends.
            double below = 0.5 * std::erf((from - t) / s);
            for (long k = from; k < to; ++k) {
                double above = 0.5 * std::erf((k + 1 - t) / s);
                row[FoldedPixel(k, n)] += above - below;
                below = above;
            }
        } else {
            int q = settings.pixelSamples;
            double sum = 0;
            for (long k = from; k < to; ++k)
                for (int b = 0; b < q; ++b) {
                    double d = (k + (b + 0.5) / q - t) / s;
                    double w = std::exp(-d * d);
                    row[FoldedPixel(k, n)] += w;
                    sum += w;
                }
            for (int j = 0; j < n; ++j) row[j] /= sum;  // a Gaussian of unit sum
        }
    }
    f.first.assign(f.outputs, n);
    f.last.assign(f.outputs, -1);
    f.firstRow.assign(n, f.outputs);
    f.lastRow.assign(n, -1);
    for (int o = 0; o < f.outputs; ++o)
        for (int j = 0; j < n; ++j)
            if (f.weights[static_cast<size_t>(o) * n + j] != 0) {
                if (j < f.first[o]) f.first[o] = j;
                f.last[o] = j;
                if (o < f.firstRow[j]) f.firstRow[j] = o;
                f.lastRow[j] = o;
            }
    return f;
}

// out += weight x (columns applied down, rows applied across) of `plane`:
// `out` is rows.outputs x columns.outputs.
void AddFiltered(const Plane& plane, const FoldedFilter& columns, const FoldedFilter& rows, double weight, Plane* out)
{
    int w = plane.width, h = plane.height, wideW = columns.outputs;
    // Along each row first: across[y][x'] = sum_j plane[y][j] columns[x'][j].
    std::vector<double> across(static_cast<size_t>(h) * wideW, 0.0);
    for (int y = 0; y < h; ++y) {
        double* a = &across[static_cast<size_t>(y) * wideW];
        for (int j = 0; j < w; ++j) {
            double v = plane.values[static_cast<size_t>(y) * w + j] * weight;
            for (int x = columns.firstRow[j]; x <= columns.lastRow[j]; ++x)
                a[x] += v * columns.weights[static_cast<size_t>(x) * w + j];
        }
    }
    // Then down each column: out[y'][x'] += sum_k rows[y'][k] across[k][x'].
    for (int y = 0; y < rows.outputs; ++y) {
        double* o = &out->values[static_cast<size_t>(y) * wideW];
        for (int k = rows.first[y]; k <= rows.last[y]; ++k) {
            double r = rows.weights[static_cast<size_t>(y) * h + k];
            const double* a = &across[static_cast<size_t>(k) * wideW];
            for (int x = 0; x < wideW; ++x) o[x] += r * a[x];
        }
    }
}

// The three opponent channels of a picture.
void Opponent(const SrgbPicture& picture, Plane channels[3])
{
    size_t count = static_cast<size_t>(picture.width) * picture.height;
    for (int c = 0; c < 3; ++c) {
        channels[c].width = picture.width;
        channels[c].height = picture.height;
        channels[c].values.resize(count);
    }
    for (size_t i = 0; i < count; ++i) {
        double rgb[3], xyz[3];
        for (int c = 0; c < 3; ++c) rgb[c] = Linear(picture.samples[3 * i + c]);
        for (int r = 0; r < 3; ++r) xyz[r] = kRgbToXyz[r][0] * rgb[0] + kRgbToXyz[r][1] * rgb[1] + kRgbToXyz[r][2] * rgb[2];
        for (int c = 0; c < 3; ++c)
            channels[c].values[i] = kXyzToOpponent[c][0] * xyz[0] + kXyzToOpponent[c][1] * xyz[1] + kXyzToOpponent[c][2] * xyz[2];
    }
}

double LabF(double t)
{
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
}

// The filters of one viewing distance for a picture of width x height.
struct Filters {
    std::vector<FoldedFilter> columns[3], rows[3];  // one a Gaussian of each channel
};

Filters MakeFilters(int width, int height, double pixelsPerDegree, const Settings& settings)
{
    Filters filters;
    for (int c = 0; c < 3; ++c)
        for (int g = 0; g < kChannelFilters[c].count; ++g) {
            double s = kChannelFilters[c].gaussians[g].spreadDegrees * pixelsPerDegree;
            filters.columns[c].push_back(MakeFoldedFilter(width, s, settings));
            filters.rows[c].push_back(height == width ? filters.columns[c].back() : MakeFoldedFilter(height, s, settings));
        }
    return filters;
}

// CIELAB (D65) at every comparison point of the filtered picture: 3 values a point.
std::vector<double> FilteredLab(const SrgbPicture& picture, const Filters& filters, const Settings& settings)
{
    Plane channels[3], filtered[3];
    Opponent(picture, channels);
    int wideW = picture.width * settings.points, wideH = picture.height * settings.points;
    for (int c = 0; c < 3; ++c) {
        filtered[c].width = wideW;
        filtered[c].height = wideH;
        filtered[c].values.assign(static_cast<size_t>(wideW) * wideH, 0.0);
        for (int g = 0; g < kChannelFilters[c].count; ++g)
            AddFiltered(channels[c], filters.columns[c][g], filters.rows[c][g], kChannelFilters[c].gaussians[g].weight, &filtered[c]);
    }
    double opponentToXyz[3][3];
    Invert3(kXyzToOpponent, opponentToXyz);
    // White: sRGB's (1, 1, 1), so that it is L* = 100 exactly.
    double white[3];
    for (int r = 0; r < 3; ++r) white[r] = kRgbToXyz[r][0] + kRgbToXyz[r][1] + kRgbToXyz[r][2];
    size_t count = static_cast<size_t>(wideW) * wideH;
    std::vector<double> lab(3 * count);
    for (size_t i = 0; i < count; ++i) {
        double f[3];
        for (int r = 0; r < 3; ++r)
            f[r] = LabF((opponentToXyz[r][0] * filtered[0].values[i] + opponentToXyz[r][1] * filtered[1].values[i] +
                         opponentToXyz[r][2] * filtered[2].values[i]) / white[r]);
        lab[3 * i] = 116 * f[1] - 16;
        lab[3 * i + 1] = 500 * (f[0] - f[1]);
        lab[3 * i + 2] = 200 * (f[1] - f[2]);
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

// The mean Delta E*ab of each candidate against the reference, at each
// viewing distance: results[distance][candidate].
void Measure(const SrgbPicture& reference, const std::vector<SrgbPicture>& candidates, const Settings& settings,
             std::vector<double> results[2])
{
    for (int d = 0; d < 2; ++d) {
        Filters filters = MakeFilters(reference.width, reference.height, kPixelsPerDegree[d], settings);
        std::vector<double> referenceLab = FilteredLab(reference, filters, settings);
        results[d].clear();
        for (const SrgbPicture& candidate : candidates)
            results[d].push_back(MeanDeltaE(referenceLab, FilteredLab(candidate, filters, settings)));
    }
}

// --- The self-check.

SrgbPicture Uniform(int width, int height, double r, double g, double b)
{
    SrgbPicture p{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        p.samples.push_back(r);
        p.samples.push_back(g);
        p.samples.push_back(b);
    }
    return p;
}

// A picture with detail at every scale: fixed pseudo-random values.
SrgbPicture Noise(int width, int height, unsigned seed)
{
    SrgbPicture p{width, height, {}};
    for (int i = 0; i < 3 * width * height; ++i) {
        seed = seed * 1664525u + 1013904223u;
        p.samples.push_back((seed >> 8) / 16777216.0);
    }
    return p;
}

double PlainDeltaE(const double a[3], const double b[3])
{
    double white[3], lab[2][3];
    for (int r = 0; r < 3; ++r) white[r] = kRgbToXyz[r][0] + kRgbToXyz[r][1] + kRgbToXyz[r][2];
    const double* colours[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        double rgb[3], f[3];
        for (int c = 0; c < 3; ++c) rgb[c] = Linear(colours[k][c]);
        for (int r = 0; r < 3; ++r) f[r] = LabF((kRgbToXyz[r][0] * rgb[0] + kRgbToXyz[r][1] * rgb[1] + kRgbToXyz[r][2] * rgb[2]) / white[r]);
        lab[k][0] = 116 * f[1] - 16;
        lab[k][1] = 500 * (f[0] - f[1]);
        lab[k][2] = 200 * (f[1] - f[2]);
    }
    return std::sqrt((lab[0][0] - lab[1][0]) * (lab[0][0] - lab[1][0]) + (lab[0][1] - lab[1][1]) * (lab[0][1] - lab[1][1]) +
                     (lab[0][2] - lab[1][2]) * (lab[0][2] - lab[1][2]));
}

// The filtered value at one point of a small plane, summed straight over
// the plane mirrored out tile by tile in two dimensions (tiles of 2n: the
// picture, its mirror), each cell weighted by the Gaussian's exact integral
// over it.
double BruteForcePoint(const Plane& plane, double s, double px, double py)
{
    int w = plane.width, h = plane.height;
    auto cell = [s](double k, double t) { return 0.5 * (std::erf((k + 1 - t) / s) - std::erf((k - t) / s)); };
    auto mirrored = [](long k, int n) {
        long period = 2L * n, r = k % period;
        if (r < 0) r += period;
        return static_cast<int>(r < n ? r : period - 1 - r);
    };
    double reach = 12 * s + 2, sum = 0;
    for (long ky = static_cast<long>(std::floor(py - reach)); ky < std::ceil(py + reach); ++ky)
        for (long kx = static_cast<long>(std::floor(px - reach)); kx < std::ceil(px + reach); ++kx)
            sum += cell(static_cast<double>(kx), px) * cell(static_cast<double>(ky), py) *
                   plane.values[static_cast<size_t>(mirrored(ky, h)) * w + mirrored(kx, w)];
    return sum;
}

bool Check(const char* what, double value, double limit)
{
    bool passed = std::fabs(value) <= limit;
    std::printf("%s: %s (%.3g, at most %.3g)\n", passed ? "passed" : "FAILED", what, value, limit);
    return passed;
}

int SelfCheck()
{
    bool passed = true;
    Settings settings;

    // Identical pictures: the same arithmetic on both, so exactly 0.
    SrgbPicture noise = Noise(48, 40, 7);
    std::vector<double> results[2];
    Measure(noise, {noise}, settings, results);
    passed &= Check("identical pictures at 15 pixels per degree", results[0][0], 0);
    passed &= Check("identical pictures at 40 pixels per degree", results[1][0], 0);

    // Two uniform pictures: every filter has unit sum, the mirrored picture
    // is uniform, so each filtered picture keeps its colour.
    const double pairs[][2][3] = {{{0.2, 0.5, 0.8}, {0.25, 0.45, 0.7}},
                                  {{0.02, 0.01, 0.03}, {0.0, 0.0, 0.0}},
                                  {{1.0, 1.0, 1.0}, {0.9, 0.2, 0.1}}};
    for (const auto& pair : pairs) {
        double plain = PlainDeltaE(pair[0], pair[1]);
        Measure(Uniform(40, 30, pair[0][0], pair[0][1], pair[0][2]), {Uniform(40, 30, pair[1][0], pair[1][1], pair[1][2])},
                settings, results);
        char what[160];
        std::snprintf(what, sizeof what, "uniform (%.2f %.2f %.2f) against (%.2f %.2f %.2f), plain Delta E %.4f, at 15 and 40",
                      pair[0][0], pair[0][1], pair[0][2], pair[1][0], pair[1][1], pair[1][2], plain);
        passed &= Check(what, std::fmax(std::fabs(results[0][0] - plain), std::fabs(results[1][0] - plain)), 1e-9 * plain);
    }

    // The folded weights against the plane mirrored out tile by tile, on a
    // picture that is not square, for a Gaussian narrower than a pixel and
    // one far wider than the picture.
    Plane plane;
    plane.width = 9;
    plane.height = 6;
    SrgbPicture small = Noise(plane.width, plane.height, 11);
    for (int i = 0; i < plane.width * plane.height; ++i) plane.values.push_back(small.samples[3 * i]);
    for (double s : {0.75, 30.0}) {
        FoldedFilter columns = MakeFoldedFilter(plane.width, s, settings), rows = MakeFoldedFilter(plane.height, s, settings);
        Plane out;
        out.width = columns.outputs;
        out.height = rows.outputs;
        out.values.assign(static_cast<size_t>(out.width) * out.height, 0.0);
        AddFiltered(plane, columns, rows, 1.0, &out);
        double worst = 0;
        for (int y = 0; y < out.height; y += 5)
            for (int x = 0; x < out.width; x += 3) {
                double brute = BruteForcePoint(plane, s, (x + 0.5) / settings.points, (y + 0.5) / settings.points);
                worst = std::fmax(worst, std::fabs(out.values[static_cast<size_t>(y) * out.width + x] - brute));
            }
        char what[120];
        std::snprintf(what, sizeof what, "separable folded filter against the mirrored plane summed in 2-D, s = %.2f pixels", s);
        passed &= Check(what, worst, 1e-12);
    }

    // Squares sampled at 15 x 15 points against the exact squares: the same
    // weights to within what the samples leave out.
    for (double s : {0.75, 3.0}) {
        Settings sampled = settings;
        sampled.pixelSamples = 15;
        FoldedFilter exact = MakeFoldedFilter(20, s, settings), points = MakeFoldedFilter(20, s, sampled);
        double worst = 0;
        for (size_t i = 0; i < exact.weights.size(); ++i) worst = std::fmax(worst, std::fabs(exact.weights[i] - points.weights[i]));
        char what[120];
        std::snprintf(what, sizeof what, "15 x 15 point samples a pixel against the exact square, s = %.2f pixels, largest weight apart", s);
        passed &= Check(what, worst, 2e-3);
    }
    std::printf("%s\n", passed ? "self-check passed" : "self-check FAILED");
    return passed ? 0 : 1;
}

// --- The palette check.

bool ReadPalette(const char* path, std::vector<long>* colours)
{
    FILE* file = std::fopen(path, "rb");
    int width = 0, height = 0, maximum = 0;
    bool read = file != nullptr && std::fscanf(file, "P6 %d %d %d", &width, &height, &maximum) == 3 && maximum == 255 &&
                width > 0 && height > 0 && std::fgetc(file) != EOF;
    for (int i = 0; read && i < width * height; ++i) {
        int r = std::fgetc(file), g = std::fgetc(file), b = std::fgetc(file);
        read = b != EOF;
        colours->push_back(static_cast<long>(r) << 16 | g << 8 | b);
    }
    if (file != nullptr) std::fclose(file);
    if (!read) std::fprintf(stderr, "cannot read the palette %s (a binary PPM of 8-bit colours)\n", path);
    return read;
}

int OutsidePalette(const SrgbPicture& picture, const std::vector<long>& colours)
{
    int outside = 0;
    for (size_t i = 0; i < picture.samples.size(); i += 3) {
        long c = std::lround(picture.samples[i] * 255) << 16 | std::lround(picture.samples[i + 1] * 255) << 8 |
                 std::lround(picture.samples[i + 2] * 255);
        bool found = false;
        for (long p : colours) found |= p == c;
        if (!found) ++outside;
    }
    return outside;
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
    Settings settings;
    const char* palettePath = nullptr;
    int i = 1;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (std::strcmp(argv[i], "--points") == 0)
            settings.points = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--pixel-samples") == 0)
            settings.pixelSamples = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--palette") == 0)
            palettePath = argv[i + 1];
        else
            return Usage();
    }
    if (argc - i < 2 || settings.points < 1 || settings.points > 32 || settings.pixelSamples < 0 || settings.pixelSamples > 32)
        return Usage();
    std::vector<long> palette;
    if (palettePath != nullptr && !ReadPalette(palettePath, &palette)) return 1;
    SrgbPicture reference;
    if (!ReadPng(argv[i], &reference)) return 1;
    std::vector<SrgbPicture> candidates(argc - i - 1);
    for (int c = 0; c < argc - i - 1; ++c) {
        const char* path = argv[i + 1 + c];
        if (!ReadPng(path, &candidates[c])) return 1;
        if (candidates[c].width != reference.width || candidates[c].height != reference.height) {
            std::fprintf(stderr, "%s is %d x %d, %s %d x %d\n", argv[i], reference.width, reference.height, path,
                         candidates[c].width, candidates[c].height);
            return 1;
        }
        int outside = palettePath != nullptr ? OutsidePalette(candidates[c], palette) : 0;
        if (outside > 0) {
            std::fprintf(stderr, "%s: %d pixels are none of the colours of %s\n", path, outside, palettePath);
            return 3;
        }
    }
    std::vector<double> results[2];
    Measure(reference, candidates, settings, results);
    for (size_t c = 0; c < candidates.size(); ++c) std::printf("%.4f %.4f\n", results[0][c], results[1][c]);
    return 0;
}
