// The eye models' weights W, from the original alone: eye_models.h says what
// the models are.
#include "eye_models.h"

#include <cmath>
#include <cstring>

#include "portable_math.h"
#include "square_filters.h"

namespace {

constexpr int kScielabFilterCount = sizeof kScielabFilters / sizeof kScielabFilters[0];

// t^(1/3) for t > 0: a first guess from the double's exponent (within some
// 4 %), then Newton's steps, which double the correct digits each time:
// four leave it within 1e-11, far finer than the floats made of it.
double CubeRoot(double t)
{
    uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = bits / 3 + 0x2A9F7893782DA1CEull;  // a third of the exponent, the bias kept
    double root;
    std::memcpy(&root, &bits, sizeof root);
    for (int step = 0; step < 4; ++step) root = (2.0 * root + t / (root * root)) / 3.0;
    return root;
}

const int kSensitivitySteps = 1024;
// The mixes run from their bias (1.76 and 12.2) to some 83, looked up from 1
// in steps of an eighth.
const double kFirstMix = 1.0, kMixStep = 0.125;

float SensitivityAt(const float* table, double mix)
{
    double at = (mix - kFirstMix) / kMixStep;
    if (at < 0) at = 0;
    if (at > kSensitivitySteps - 2) at = kSensitivitySteps - 2;
    int i = static_cast<int>(at);
    float f = static_cast<float>(at - i);
    return (1 - f) * table[i] + f * table[i + 1];
}

// CIELAB's companding of t = X / Xn (or Y, Z), and its slope: the cube
// root, straight near black.
const double kBreak = 216.0 / 24389.0, kSlopeNearBlack = 24389.0 / 27.0 / 116.0;

double Companded(double t) { return t > kBreak ? CubeRoot(t) : kSlopeNearBlack * t + 16.0 / 116.0; }

// The companding and its slope at once, with one cube root.
void CompandedWithSlope(double t, double* value, double* slope)
{
    if (t <= kBreak) {
        *value = kSlopeNearBlack * t + 16.0 / 116.0;
        *slope = kSlopeNearBlack;
        return;
    }
    const double root = CubeRoot(t);
    *value = root;
    *slope = 1.0 / (3.0 * root * root);
}

double CompandedSlope(double t)
{
    double value, slope;
    CompandedWithSlope(t, &value, &slope);
    return slope;
}

// The original's three planes blurred by one Gaussian of sigma (on the
// pixels), into `blurred`; `rows` and `table` two planes of scratch.
void BlurOriginal(const float* const original[kModelChannels], double sigma, float* rows, float* table,
                  float* const blurred[kModelChannels])
{
    AxisTable* axis = static_cast<AxisTable*>(static_cast<void*>(table));
    BuildAxisTable(sigma, 1, kSide, kOriginalReach, axis);
    for (int c = 0; c < kModelChannels; ++c) {
        std::memset(blurred[c], 0, sizeof(float) * kFittedPixels);
        AddFiltered(original[c], *axis, kSide, 1.0f, rows, blurred[c]);
    }
}

// A model's W at pixel i: LᵀL for the rows of its L, in the symmetric
// entries' order.
void StoreGram(const double l[3][3], int i, float* const weight[kSymmetric])
{
    for (int e = 0; e < kSymmetric; ++e) {
        int a = kSymmetricRow[e], b = kSymmetricColumn[e];
        weight[e][i] = static_cast<float>(l[0][a] * l[0][b] + l[1][a] * l[1][b] + l[2][a] * l[2][b]);
    }
}

}  // namespace

void LabOfLinear(const double rgb[3], double lab[3])
{
    double f[3];
    for (int k = 0; k < 3; ++k)
        f[k] = Companded((kXyzOfLinear.m[k][0] * rgb[0] + kXyzOfLinear.m[k][1] * rgb[1] + kXyzOfLinear.m[k][2] * rgb[2]) / kWhite[k]);
    lab[0] = 116 * f[1] - 16;
    lab[1] = 500 * (f[0] - f[1]);
    lab[2] = 200 * (f[1] - f[2]);
}

// S-CIELAB's: the original blurred by all of S-CIELAB's filters, the 7° one
// among them (on nodes every 16 pixels), to XYZ; J is CIELAB's Jacobian
// there (its companding's slope, with the straight part near black), taken
// from the opponent channels; W = JᵀJ.
void ScielabWeights(const float* const original[kModelChannels], const float toChannels[3][3], float* scratch,
                    float* const weight[kSymmetric])
{
    float* opponent[kModelChannels] = {scratch, scratch + kFittedPixels, scratch + 2 * kFittedPixels};
    float* blurred[kModelChannels] = {scratch + 3 * kFittedPixels, scratch + 4 * kFittedPixels, scratch + 5 * kFittedPixels};
    float* nodes = scratch + 6 * kFittedPixels;
    float* rows = scratch + 7 * kFittedPixels;
    for (int i = 0; i < kFittedPixels; ++i)
        for (int c = 0; c < kModelChannels; ++c) {
            blurred[c][i] = 0;
            opponent[c][i] = toChannels[c][0] * original[0][i] + toChannels[c][1] * original[1][i] + toChannels[c][2] * original[2][i];
        }
    AxisTable* axis = static_cast<AxisTable*>(static_cast<void*>(scratch + 8 * kFittedPixels));
    static_assert(sizeof(AxisTable) <= sizeof(float) * kFittedPixels, "a table fits in a plane");
    for (int i = 0; i < kScielabFilterCount; ++i) {
        const Gaussian& component = kScielabFilters[i];
        // nodes about a sigma apart; the 7° Gaussian's every 16 pixels
        int spacing = component.sigma < 2 ? 1 : component.sigma < 4 ? 2 : component.sigma < 6 ? 4 : component.sigma < 20 ? 8 : 16;
        int count = kSide / spacing;
        BuildAxisTable(component.sigma, spacing, count, kOriginalReach, axis);
        std::memset(nodes, 0, sizeof(float) * count * count);
        AddFiltered(opponent[component.channel], *axis, count, static_cast<float>(component.weight), rows, nodes);
        Interpolation to;
        BuildInterpolation(1, kSide, spacing, &to);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                blurred[component.channel][y * kSide + x] +=
                    spacing == 1 ? nodes[y * kSide + x] : AtPixel(nodes, count, to, x, y);
    }
    // XYZ of the opponent channels.
    double inverse[3][3];
    {
        const double(&a)[3][3] = kOpponentOfXyz.m;
        double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                inverse[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
            }
    }
    for (int i = 0; i < kFittedPixels; ++i) {
        double slope[3];
        for (int k = 0; k < 3; ++k) {
            double xyz = inverse[k][0] * blurred[0][i] + inverse[k][1] * blurred[1][i] + inverse[k][2] * blurred[2][i];
            slope[k] = CompandedSlope(xyz / kWhite[k]) / kWhite[k];
        }
        // CIELAB's change per unit of X, Y, Z, then per unit of each opponent channel.
        const double j[3][3] = {{0, 116 * slope[1], 0}, {500 * slope[0], -500 * slope[1], 0}, {0, 200 * slope[1], -200 * slope[2]}};
        double l[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) l[r][c] = j[r][0] * inverse[0][c] + j[r][1] * inverse[1][c] + j[r][2] * inverse[2][c];
        StoreGram(l, i, weight);
    }
}

// butteraugli's: the eye's sensitivity to each opsin mix is butteraugli's
// Gamma(m) / m at the mix m of the original blurred by 1.2 pixels, so its X
// and Y are s0 mix0 ∓ s1 mix1 and B is s2 mix2. In the channels here,
// X = s X' + t Y' and Y = t X' + s Y' with s = (s0 + s1) / 2 and
// t = (s0 - s1) / 2, B = s2 B'; W = LᵀL for that L. Gamma(m) / m is looked up
// in a table made with our log.
void ButteraugliWeights(const float* const original[kModelChannels], const float[3][3], float* scratch,
                        float* const weight[kSymmetric])
{
    float* blurred[kModelChannels] = {scratch, scratch + kFittedPixels, scratch + 2 * kFittedPixels};
    float* table = scratch + 4 * kFittedPixels;
    BlurOriginal(original, kOpsinBlurSigma, scratch + 3 * kFittedPixels, scratch + 5 * kFittedPixels, blurred);
    for (int i = 0; i < kSensitivitySteps; ++i) {
        double m = kFirstMix + i * kMixStep;
        table[i] = static_cast<float>((19.245013259874995 * PortableLog(m + 9.9710635769299145) - 23.16046239805755) / m);
    }
    for (int i = 0; i < kFittedPixels; ++i) {
        double sensitivity[3];
        for (int a = 0; a < 3; ++a) {
            double mix = kOpsinBias[a];
            for (int b = 0; b < 3; ++b) mix += kIntensity * kOpsinMix.m[a][b] * (blurred[b][i] > 0 ? blurred[b][i] : 0);
            sensitivity[a] = SensitivityAt(table, mix);
        }
        double mean = 0.5 * (sensitivity[0] + sensitivity[1]), half = 0.5 * (sensitivity[0] - sensitivity[1]);
        const double l[3][3] = {{mean, half, 0}, {half, mean, 0}, {0, 0, sensitivity[2]}};
        StoreGram(l, i, weight);
    }
}

// CIEDE2000's, linearised at the original blurred by 3 arcmin: J is
// CIELAB's Jacobian there with respect to linear RGB; in the a*b* plane the
// error is taken along the chroma and the hue of the blurred original, a*
// stretched by 1 + G, each weighed by CIEDE2000's 1 / S (S_C and S_H of that
// chroma and hue, S_L of that lightness); W = Jᵀ D J. The hue's cosines come
// from cos h and sin h, with no trigonometry.
void PixelScaleWeights(const float* const original[kModelChannels], const float[3][3], float* scratch,
                       float* const weight[kSymmetric])
{
    float* blurred[kModelChannels] = {scratch, scratch + kFittedPixels, scratch + 2 * kFittedPixels};
    BlurOriginal(original, kPixelScaleSigma, scratch + 3 * kFittedPixels, scratch + 4 * kFittedPixels, blurred);
    const double kCos30 = 0.86602540378443865, kSin30 = 0.5, kCos6 = 0.99452189536827333, kSin6 = 0.10452846326765347;
    const double kCos63 = 0.45399049973954675, kSin63 = 0.89100652418836786;
    const double kTwentyFiveToThe7th = 6103515625.0;
    for (int i = 0; i < kFittedPixels; ++i) {
        double rgb[3], f[3], slope[3];
        for (int c = 0; c < 3; ++c) rgb[c] = blurred[c][i] > 0 ? blurred[c][i] : 0;
        for (int k = 0; k < 3; ++k) {
            const double xyz = kXyzOfLinear.m[k][0] * rgb[0] + kXyzOfLinear.m[k][1] * rgb[1] + kXyzOfLinear.m[k][2] * rgb[2];
            CompandedWithSlope(xyz / kWhite[k], &f[k], &slope[k]);
            slope[k] /= kWhite[k];
        }
        const double lab[3] = {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
        // CIELAB's change per unit of linear R, G, B.
        double j[3][3];
        for (int c = 0; c < 3; ++c) {
            const double dx = slope[0] * kXyzOfLinear.m[0][c], dy = slope[1] * kXyzOfLinear.m[1][c], dz = slope[2] * kXyzOfLinear.m[2][c];
            j[0][c] = 116 * dy;
            j[1][c] = 500 * (dx - dy);
            j[2][c] = 200 * (dy - dz);
        }
        const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
        const double c7 = chroma * chroma * chroma * chroma * chroma * chroma * chroma;
        const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + kTwentyFiveToThe7th)));
        const double stretchedA = (1 + g) * lab[1];
        const double chromaPrime = std::sqrt(stretchedA * stretchedA + lab[2] * lab[2]);
        double cosH = 1, sinH = 0;
        if (chromaPrime > 0) {
            cosH = stretchedA / chromaPrime;
            sinH = lab[2] / chromaPrime;
        }
        const double cos2 = cosH * cosH - sinH * sinH, sin2 = 2 * sinH * cosH;
        const double cos3 = cos2 * cosH - sin2 * sinH, sin3 = sin2 * cosH + cos2 * sinH;
        const double cos4 = cos2 * cos2 - sin2 * sin2, sin4 = 2 * sin2 * cos2;
        const double t = 1 - 0.17 * (cosH * kCos30 + sinH * kSin30) + 0.24 * cos2 + 0.32 * (cos3 * kCos6 - sin3 * kSin6) -
                         0.20 * (cos4 * kCos63 + sin4 * kSin63);
        const double fromMiddle = (lab[0] - 50) * (lab[0] - 50);
        const double sL = 1 + 0.015 * fromMiddle / std::sqrt(20 + fromMiddle), sC = 1 + 0.045 * chromaPrime,
                     sH = 1 + 0.015 * chromaPrime * t;
        // The rows of D^½ J: lightness, chroma, hue.
        double m[3][3];
        for (int c = 0; c < 3; ++c) {
            const double a = (1 + g) * j[1][c], b = j[2][c];
            m[0][c] = j[0][c] / sL;
            m[1][c] = (cosH * a + sinH * b) / sC;
            m[2][c] = (cosH * b - sinH * a) / sH;
        }
        StoreGram(m, i, weight);
    }
}
