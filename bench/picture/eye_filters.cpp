/*
 * Turns sRGB pictures into linear light, CIELAB and Gaussian-filtered planes, and holds the checks
 * and the input reading that go with them. A blur runs LinearPlanes, then MakeFoldedFilter once
 * for the width and once for the height, then AddFiltered, which adds into a plane its caller has
 * already sized. The mirrored edges are folded into the filter's weights beforehand, so
 * AddFiltered reads nothing outside the picture. CheckFoldedFilters compares that route with
 * BruteForcePoint, which sums the mirrored plane directly. No function keeps state between calls.
 */
#include "eye_filters.h"

#include <cmath>
#include <cstdio>

const double kRgbToXyz[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                {0.2126729, 0.7151522, 0.0721750},
                                {0.0193339, 0.1191920, 0.9503041}};

double SrgbToLinear(double encoded)
{
    // The straight segment near black and the power curve meet at 0.04045, where both give about
    // 0.00313.
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

void Invert3(const double m[3][3], double inverse[3][3])
{
    // The matrix must have a nonzero determinant, since every entry is divided by it.
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // the cofactor of m[c][r], over the determinant
            int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            // Taking the indices cyclically builds the cofactor's sign in, so no (-1)^(r + c) is
            // needed: for r = 0, c = 1 this is m[2][1] m[0][2] - m[2][2] m[0][1], already negated.
            // `inverse` must not be `m` itself, because later entries still read the source.
            inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
}

namespace {

double LabF(double t)
{
    // Both branches give 6/29 at t = 216/24389, so the curve has no step there. At t = 0 the line
    // gives 16/116, which makes L* exactly the black end of its scale, 0 up to rounding.
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
}

// The pixel that a unit cell [k, k + 1) of the line extended past a side of
// n pixels shows: the line mirrored at both edges, period 2n.
int FoldedPixel(long k, int n)
{
    long period = 2L * n;
    // % keeps the sign of a negative k, hence the second round that brings r into [0, period).
    long r = ((k % period) + period) % period;
    // With n = 4, k = -1 gives r = 7 and so pixel 0, k = 4 gives pixel 3, and k = 8 starts over at
    // pixel 0. An edge pixel is therefore shown twice in a row.
    return static_cast<int>(r < n ? r : period - 1 - r);
}

}  // namespace

void XyzToLab(const double xyz[3], double lab[3])
{
    double f[3];
    // A row's sum is that XYZ component for linear (1, 1, 1), so white has all three ratios at 1,
    // and a* and b* vanish for it. Changing the matrix moves the white point along with it.
    for (int r = 0; r < 3; ++r) f[r] = LabF(xyz[r] / (kRgbToXyz[r][0] + kRgbToXyz[r][1] + kRgbToXyz[r][2]));
    lab[0] = 116 * f[1] - 16;
    lab[1] = 500 * (f[0] - f[1]);
    lab[2] = 200 * (f[1] - f[2]);
}

std::vector<double> PixelLab(const SrgbPicture& picture)
{
    // Widened before multiplying, so the product is not formed in int.
    size_t count = static_cast<size_t>(picture.width) * picture.height;
    std::vector<double> lab(3 * count);
    for (size_t i = 0; i < count; ++i) {
        double rgb[3], xyz[3];
        for (int c = 0; c < 3; ++c) rgb[c] = SrgbToLinear(picture.samples[3 * i + c]);
        for (int r = 0; r < 3; ++r) xyz[r] = kRgbToXyz[r][0] * rgb[0] + kRgbToXyz[r][1] * rgb[1] + kRgbToXyz[r][2] * rgb[2];
        XyzToLab(xyz, &lab[3 * i]);
    }
    return lab;
}

void LinearPlanes(const SrgbPicture& picture, Plane planes[3])
{
    size_t count = static_cast<size_t>(picture.width) * picture.height;
    for (int c = 0; c < 3; ++c) {
        planes[c].width = picture.width;
        planes[c].height = picture.height;
        planes[c].values.resize(count);
        // Samples are interleaved red, green, blue; each plane takes every third one. Whatever the
        // plane held before is overwritten.
        for (size_t i = 0; i < count; ++i) planes[c].values[i] = SrgbToLinear(picture.samples[3 * i + c]);
    }
}

// Pixel j covers [j, j + 1); the points are j + (a + 0.5) / points.
FoldedFilter MakeFoldedFilter(int n, double s, const Sampling& sampling)
{
    FoldedFilter f;
    f.outputs = n * sampling.points;
    f.pixels = n;
    f.weights.assign(static_cast<size_t>(f.outputs) * n, 0.0);
    double reach = 12 * s + 2;  // exp(-144): nothing past it shows in a double
    for (int o = 0; o < f.outputs; ++o) {
        // Positions are in pixels: with 4 points a pixel, output 0 lies at 0.125 and output 4 at
        // 1.125.
        double t = (o + 0.5) / sampling.points;
        double* row = &f.weights[static_cast<size_t>(o) * n];
        // Cells from..to - 1 cover the whole reach. For s = 0.75 and t = 0.125 the reach is 11, so
        // k runs from -11 to 11.
        long from = static_cast<long>(std::floor(t - reach)), to = static_cast<long>(std::ceil(t + reach));
        if (sampling.pixelSamples == 0) {
            // The Gaussian's integral over each cell: a difference of its
            // cumulative function, 0.5 erf((u - t) / s) at the cell's ends.
            double below = 0.5 * std::erf((from - t) / s);
            for (long k = from; k < to; ++k) {
                double above = 0.5 * std::erf((k + 1 - t) / s);
                // Added, not assigned: several cells of the mirrored line can fold onto one pixel.
                // The differences telescope to erf's full span, so the row sums to 1 within
                // rounding and is not normalised, unlike the sampled branch.
                row[FoldedPixel(k, n)] += above - below;
                below = above;
            }
        } else {
            int q = sampling.pixelSamples;
            double sum = 0;
            for (long k = from; k < to; ++k)
                for (int b = 0; b < q; ++b) {
                    // Samples sit at the centres of q equal parts of the cell; q = 1 leaves just
                    // the pixel's centre. One axis needs only q of them, as applying the filter
                    // along both axes makes the q x q grid.
                    double d = (k + (b + 0.5) / q - t) / s;
                    double w = std::exp(-d * d);
                    row[FoldedPixel(k, n)] += w;
                    sum += w;
                }
            for (int j = 0; j < n; ++j) row[j] /= sum;  // a Gaussian of unit sum
        }
    }
    // Empty ranges to begin with, first past last, so a row or column without a nonzero weight
    // makes AddFiltered's loops run zero times.
    f.first.assign(f.outputs, n);
    f.last.assign(f.outputs, -1);
    f.firstRow.assign(n, f.outputs);
    f.lastRow.assign(n, -1);
    for (int o = 0; o < f.outputs; ++o)
        for (int j = 0; j < n; ++j)
            if (f.weights[static_cast<size_t>(o) * n + j] != 0) {
                if (j < f.first[o]) f.first[o] = j;
                // j and o both ascend, so the latest nonzero weight is the furthest one and needs
                // no comparison.
                f.last[o] = j;
                if (o < f.firstRow[j]) f.firstRow[j] = o;
                f.lastRow[j] = o;
            }
    return f;
}

void AddFiltered(const Plane& plane, const FoldedFilter& columns, const FoldedFilter& rows, double weight, Plane* out)
{
    // columns.pixels must equal the plane's width and rows.pixels its height, and `out` must
    // already hold rows.outputs x columns.outputs values. They are added to, not cleared, so
    // several weighted filters can be summed by repeated calls.
    int w = plane.width, h = plane.height, wideW = columns.outputs;
    // Along each row first: across[y][x'] = sum_j plane[y][j] columns[x'][j].
    std::vector<double> across(static_cast<size_t>(h) * wideW, 0.0);
    for (int y = 0; y < h; ++y) {
        double* a = &across[static_cast<size_t>(y) * wideW];
        for (int j = 0; j < w; ++j) {
            // The weight enters here only; applying it in the second pass as well would square it.
            double v = plane.values[static_cast<size_t>(y) * w + j] * weight;
            // This pass spreads each source pixel over the outputs it reaches, so it uses the
            // per-column bounds; the second gathers for each output row and uses first and last.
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

// --- Self-checks.

const double kUniformPairs[3][2][3] = {{{0.2, 0.5, 0.8}, {0.25, 0.45, 0.7}},
                                       {{0.02, 0.01, 0.03}, {0.0, 0.0, 0.0}},
                                       {{1.0, 1.0, 1.0}, {0.9, 0.2, 0.1}}};

bool Check(const char* what, double value, double limit)
{
    // A NaN value compares false and so fails; a limit of 0 demands an exact match.
    bool passed = std::fabs(value) <= limit;
    std::printf("%s: %s (%.3g, at most %.3g)\n", passed ? "passed" : "FAILED", what, value, limit);
    return passed;
}

SrgbPicture Uniform(int width, int height, const double rgb[3])
{
    SrgbPicture p{width, height, {}};
    for (int i = 0; i < width * height; ++i) p.samples.insert(p.samples.end(), rgb, rgb + 3);
    return p;
}

SrgbPicture Noise(int width, int height, unsigned seed)
{
    SrgbPicture p{width, height, {}};
    for (int i = 0; i < 3 * width * height; ++i) {
        // Unsigned arithmetic wraps, so a seed gives the same picture on every run with 32-bit
        // unsigned.
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits, the least random of such a generator, are dropped; the remaining 24 over
        // 2^24 lie in [0, 1).
        p.samples.push_back((seed >> 8) / 16777216.0);
    }
    return p;
}

namespace {

// The filtered value at one point of a small plane, summed straight over
// the plane mirrored out tile by tile in two dimensions (tiles of 2n: the
// picture, its mirror), each cell weighted by the Gaussian's exact integral
// over it.
double BruteForcePoint(const Plane& plane, double s, double px, double py)
{
    int w = plane.width, h = plane.height;
    // The Gaussian is a product of one factor in x and one in y, so a cell's weight is the product
    // of two such integrals.
    auto cell = [s](double k, double t) { return 0.5 * (std::erf((k + 1 - t) / s) - std::erf((k - t) / s)); };
    auto mirrored = [](long k, int n) {
        // The folding is written out again instead of calling FoldedPixel, so a mistake in either
        // one shows as a difference.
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

}  // namespace

bool CheckFoldedFilters()
{
    bool passed = true;
    Sampling sampling;
    // The folded weights against the plane mirrored out tile by tile, on a
    // picture that is not square, for a Gaussian narrower than a pixel and
    // one far wider than the picture.
    Plane plane;
    plane.width = 9;
    plane.height = 6;
    SrgbPicture small = Noise(plane.width, plane.height, 11);
    // Only the red samples are used; one channel is enough to test the weights.
    for (int i = 0; i < plane.width * plane.height; ++i) plane.values.push_back(small.samples[3 * i]);
    for (double s : {0.75, 30.0}) {
        FoldedFilter columns = MakeFoldedFilter(plane.width, s, sampling), rows = MakeFoldedFilter(plane.height, s, sampling);
        Plane out;
        out.width = columns.outputs;
        out.height = rows.outputs;
        // Must be zero, since AddFiltered adds to what is there.
        out.values.assign(static_cast<size_t>(out.width) * out.height, 0.0);
        AddFiltered(plane, columns, rows, 1.0, &out);
        double worst = 0;
        // With 4 points a pixel, steps of 5 and 3 still visit all four positions within a pixel
        // along each axis, while only 5 x 12 of the 24 x 36 points need the slow sum.
        for (int y = 0; y < out.height; y += 5)
            for (int x = 0; x < out.width; x += 3) {
                double brute = BruteForcePoint(plane, s, (x + 0.5) / sampling.points, (y + 0.5) / sampling.points);
                worst = std::fmax(worst, std::fabs(out.values[static_cast<size_t>(y) * out.width + x] - brute));
            }
        char what[120];
        std::snprintf(what, sizeof what, "separable folded filter against the mirrored plane summed in 2-D, s = %.2f pixels", s);
        // &= does not short-circuit, so the remaining checks run and print after a failure.
        passed &= Check(what, worst, 1e-12);
    }

    // Squares sampled at 15 x 15 points against the exact squares: the same
    // weights to within what the samples leave out.
    for (double s : {0.75, 3.0}) {
        Sampling sampled = sampling;
        sampled.pixelSamples = 15;
        FoldedFilter exact = MakeFoldedFilter(20, s, sampling), points = MakeFoldedFilter(20, s, sampled);
        double worst = 0;
        for (size_t i = 0; i < exact.weights.size(); ++i) worst = std::fmax(worst, std::fabs(exact.weights[i] - points.weights[i]));
        char what[120];
        std::snprintf(what, sizeof what, "15 x 15 point samples a pixel against the exact square, s = %.2f pixels, largest weight apart", s);
        passed &= Check(what, worst, 2e-3);
    }
    return passed;
}

// --- The palette.

bool ReadPalette(const char* path, std::vector<long>* colours)
{
    FILE* file = std::fopen(path, "rb");
    int width = 0, height = 0, maximum = 0;
    // The single fgetc takes the one whitespace byte that ends the header; skipping more could
    // swallow pixel data that looks like whitespace. A header with comment lines is refused.
    bool read = file != nullptr && std::fscanf(file, "P6 %d %d %d", &width, &height, &maximum) == 3 && maximum == 255 &&
                width > 0 && height > 0 && std::fgetc(file) != EOF;
    for (int i = 0; read && i < width * height; ++i) {
        int r = std::fgetc(file), g = std::fgetc(file), b = std::fgetc(file);
        // Testing the last byte is enough, because once the file has ended the later reads give
        // EOF too.
        read = b != EOF;
        // Colours are appended to what the vector held, in file order and with repeats. They are
        // meaningful only when the function returns true.
        colours->push_back(static_cast<long>(r) << 16 | g << 8 | b);
    }
    if (file != nullptr) std::fclose(file);
    if (!read) std::fprintf(stderr, "cannot read the palette %s (a binary PPM of 8-bit colours)\n", path);
    return read;
}

namespace {

// The number of pixels whose colour is none of `colours`.
int OutsidePalette(const SrgbPicture& picture, const std::vector<long>& colours)
{
    int outside = 0;
    for (size_t i = 0; i < picture.samples.size(); i += 3) {
        // Samples are rounded to 8 bits before comparing: 0.6 gives 153, or 0x99. With an empty
        // palette every pixel counts as outside.
        long c = std::lround(picture.samples[i] * 255) << 16 | std::lround(picture.samples[i + 1] * 255) << 8 |
                 std::lround(picture.samples[i + 2] * 255);
        bool found = false;
        for (long p : colours) found |= p == c;
        if (!found) ++outside;
    }
    return outside;
}

}  // namespace

int ReadMeasuredPictures(const char* referencePath, char** candidatePaths, int count, const std::vector<long>* palette,
                         SrgbPicture* reference, std::vector<SrgbPicture>* candidates)
{
    if (!ReadPng(referencePath, reference)) return 1;
    // Sized once before the loop, so each picture is read straight into its final place.
    candidates->resize(count);
    for (int c = 0; c < count; ++c) {
        const char* path = candidatePaths[c];
        SrgbPicture& candidate = (*candidates)[c];
        if (!ReadPng(path, &candidate)) return 1;
        if (candidate.width != reference->width || candidate.height != reference->height) {
            std::fprintf(stderr, "%s is %d x %d, %s %d x %d\n", referencePath, reference->width, reference->height, path,
                         candidate.width, candidate.height);
            return 1;
        }
        // Only candidates are held to the palette; the reference may have any colours. Without a
        // palette the test is skipped.
        int outside = palette != nullptr ? OutsidePalette(candidate, *palette) : 0;
        if (outside > 0) {
            std::fprintf(stderr, "%s: %d pixels are none of the palette's colours\n", path, outside);
            return 3;
        }
    }
    return 0;
}
