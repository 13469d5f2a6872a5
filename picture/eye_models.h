// The eye models the dither minimises, behind one table (kEyeModels): what a
// person is taken to see of a picture's error, each model in the form the
// search can work with. A model takes the error (the palette colour minus the
// original, linear RGB) into three channels of its own, filters each channel
// by a sum of Gaussians of the square pixel, and weighs the filtered error at
// each point by a symmetric 3 x 3 matrix W worked out from the original
// alone: the model's error is the sum over the picture of eᵀ W e. Changing
// the objective is changing this table.
#pragma once

#include "linear_colour.h"

const int kModelChannels = 3;

// A symmetric 3 x 3 matrix kept as xx, yy, zz, xy, xz, yz.
const int kSymmetric = 6;
const int kSymmetricRow[kSymmetric] = {0, 1, 2, 0, 0, 1}, kSymmetricColumn[kSymmetric] = {0, 1, 2, 1, 2, 2};

// One Gaussian of a filter of one channel: exp(-r² / (2 sigma²)) normalised
// to unit sum and convolved with the square pixel; sigma 0 is the square
// pixel alone.
struct Gaussian {
    int channel;
    double sigma;  // in pixels
    double weight;
};

// A Gaussian of the dither's filters, and the level of nodes it is kept on
// (square_filters.h): every level's filtered error is squared apart, so a
// model's Gaussians are chosen level by level, by scripts/fit_eye_models.py,
// for the sum of the levels' power spectra to be the model's.
struct Component {
    int channel;
    int level;
    double sigma;
    double weight;
};

struct Matrix3 {
    double m[3][3];
};

constexpr Matrix3 Product(const Matrix3& a, const Matrix3& b)
{
    Matrix3 p = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += a.m[r][k] * b.m[k][c];
            p.m[r][c] = v;
        }
    return p;
}

// ---------------------------------------------------------------------------
// S-CIELAB (Zhang and Wandell, "A spatial extension of CIELAB for digital
// color image reproduction", SID Digest 1996) at 15 pixels per degree: a
// 160 x 160 Palm screen of 0.36 mm pixels held at 30 cm. The colours go to
// three opponent channels (lightness, red-green, blue-yellow); each is
// blurred by its own sum of Gaussians; the blurred picture goes to CIELAB
// and the error at a point is the Delta E*ab there. To first order that is
// |J e|, J the Jacobian of CIELAB at the blurred original, so W = JᵀJ.

// Each Gaussian written exp(-r² / s²) with s = spread × pixels per degree,
// so sigma = s / √2. Spreads and weights: the S-CIELAB toolbox's
// separableFilters.m (as the 1996 paper's table): lightness (0.05°,
// 1.00327), (0.225°, 0.114416), (7.0°, -0.117686); red-green (0.0685°,
// 0.616725), (0.826°, 0.383275); blue-yellow (0.0920°, 0.567885),
// (0.6451°, 0.432115). The 7° term is left out of the error: it is wider
// than the picture, and without it the mean lightness counts fully rather
// than at 0.88. It is kept for the blurred original at which J is taken.
constexpr double kPixelsPerDegree = 15.0;
constexpr double kSqrtHalfOf = 0.70710678118654752;
constexpr Gaussian kScielabFilters[] = {
    {0, 0.05 * kPixelsPerDegree * kSqrtHalfOf, 1.00327},    {0, 0.225 * kPixelsPerDegree * kSqrtHalfOf, 0.114416},
    {0, 7.0 * kPixelsPerDegree * kSqrtHalfOf, -0.117686},   {1, 0.0685 * kPixelsPerDegree * kSqrtHalfOf, 0.616725},
    {1, 0.826 * kPixelsPerDegree * kSqrtHalfOf, 0.383275}, {2, 0.0920 * kPixelsPerDegree * kSqrtHalfOf, 0.567885},
    {2, 0.6451 * kPixelsPerDegree * kSqrtHalfOf, 0.432115},
};

// Those filters for the error, the 7° term left out, level by level
// (scripts/fit_eye_models.py: within 0.11 % of the filters' power spectra
// where those are above 1 % of their peak).
constexpr Component kScielabComponents[] = {
    {0, 0, 0.5303, 1.003270}, {0, 1, 1.7480, 0.491241}, {1, 0, 0.7266, 0.616725}, {1, 3, 6.2063, 0.682662},
    {1, 3, 10.3934, 0.104565}, {2, 0, 0.9758, 0.567885}, {2, 3, 4.8768, 0.693617}, {2, 3, 8.0611, 0.129571},
};

// The opponent channels of CIE XYZ (D65): the S-CIELAB toolbox's own
// matrix (cmatrix.m, 'xyz2opp'). The 1996 paper prints it rounded, and with
// -0.077 for the red-green channel's Z, where the toolbox has +0.0771569
// (with which white's red-green value is near zero). XYZ (D65) of linear
// sRGB (IEC 61966-2-1's primaries, as Bruce Lindbloom tabulates them), and
// D65's white.
constexpr Matrix3 kOpponentOfXyz = {{{0.2787336, 0.7218031, -0.1065520},
                                     {-0.4487736, 0.2898056, 0.0771569},
                                     {0.0859513, -0.5899859, 0.5011089}}};
constexpr Matrix3 kXyzOfLinear = {
    {{0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}}};
constexpr double kWhite[3] = {0.95047, 1.0, 1.08883};

// ---------------------------------------------------------------------------
// butteraugli (libjxl, lib/jxl/butteraugli/butteraugli.cc), made quadratic:
// the colours in butteraugli's opsin channels (red-green, lightness, blue,
// scaled by the eye's sensitivity at the original's blurred colour), each
// channel's error weighted by frequency as butteraugli weighs its bands,
// summed over the picture seen at 1:1 and enlarged two and four times.

// OpsinAbsorbance's mixes of linear sRGB and their biases, the 80 nits of
// butteraugli_main's intensity target, and OpsinDynamicsImage's blur of the
// original its sensitivity is taken from.
constexpr Matrix3 kOpsinMix = {{{0.29956550340058319, 0.63373087833825936, 0.077705617820981968},
                                {0.22158691104574774, 0.69391388044116142, 0.0987313588422},
                                {0.02, 0.02, 0.20480129041026129}}};
constexpr double kOpsinBias[3] = {1.7557483643287353, 1.7557483643287353, 12.226454707163354};
constexpr double kIntensity = 80.0;
constexpr double kOpsinBlurSigma = 1.2;

// The filters, on the channels X' = mix0 - mix1 (red-green), Y' = mix0 +
// mix1 (lightness) and B' = mix2 (blue): butteraugli's bands (blurs of 7.16,
// 3.22 and 1.56 pixels), each band's L2 weight and line kernels, MaskY and
// MaskDcY of a flat area, for the picture at 1:1 and enlarged two and four
// times alike, taken to one power spectrum a channel for small
// differences; these Gaussians, level by level, have that spectrum within
// 29 % (X', at its lowest frequencies), 17 % (Y', at its highest) and
// 0.06 % (B') where it is above 1 % of its peak. scripts/fit_eye_models.py
// works it out from butteraugli's constants, fits them and checks them.
constexpr Component kButteraugliComponents[] = {
    {0, 0, 0.3860, 13.179149}, {0, 1, 1.0486, 29.801819}, {0, 2, 2.2603, 40.979821}, {0, 3, 4.0000, 65.308610},
    {1, 0, 0.3129, 1.400155}, {1, 1, 1.0000, 2.075162}, {1, 2, 2.5223, 3.824318}, {1, 3, 7.3032, 3.501685},
    {2, 0, 0.7985, 1.132863}, {2, 1, 1.7990, 10.484314}, {2, 2, 3.6200, 10.498604}, {2, 3, 7.2475, 10.318947},
};

// What the dither weighs: the fit, with the pixels' own level of lightness
// (Y', a Gaussian of 0.31 pixels: a pixel's own lightness, nearly) counting
// kButteraugliOwnLightness times what the fit gives it in the squared error,
// and that of red-green (X') kButteraugliOwnRedGreen times. The fit is of
// small differences in a flat area with the three sizes' squared errors
// added; the measure takes each size apart, as a norm that weighs the worst
// places most, through bands with ranges around zero removed (red-green's
// high frequencies) or amplified (lightness's), none of which a quadratic
// form holds. Measured on the quality benchmark's tuned pictures
// (scripts/tune_dither.sh), butteraugli falls at every size as a pixel's
// own lightness counts more (and a little as its red-green counts less),
// S-CIELAB at 40 pixels per degree rises; the factors are chosen there.
constexpr double kButteraugliOwnLightness = 2.0;
constexpr double kButteraugliOwnRedGreen = 0.5;

constexpr int kButteraugliComponentCount = sizeof kButteraugliComponents / sizeof kButteraugliComponents[0];
struct ButteraugliTable {
    Component components[kButteraugliComponentCount];
};

// The square root of x > 0 by Newton's steps, for the compiler.
constexpr double SquareRootOf(double x)
{
    double root = x > 1 ? x : 1;
    for (int step = 0; step < 64; ++step) root = 0.5 * (root + x / root);
    return root;
}

constexpr ButteraugliTable EmphasisedButteraugli()
{
    ButteraugliTable table = {};
    for (int i = 0; i < kButteraugliComponentCount; ++i) {
        Component component = kButteraugliComponents[i];
        if (component.level == 0 && component.channel == 1) component.weight *= SquareRootOf(kButteraugliOwnLightness);
        if (component.level == 0 && component.channel == 0) component.weight *= SquareRootOf(kButteraugliOwnRedGreen);
        table.components[i] = component;
    }
    return table;
}
constexpr ButteraugliTable kButteraugliWeighed = EmphasisedButteraugli();

constexpr Matrix3 ButteraugliChannels()
{
    Matrix3 channels = {};
    for (int b = 0; b < 3; ++b) {
        channels.m[0][b] = kIntensity * (kOpsinMix.m[0][b] - kOpsinMix.m[1][b]);
        channels.m[1][b] = kIntensity * (kOpsinMix.m[0][b] + kOpsinMix.m[1][b]);
        channels.m[2][b] = kIntensity * kOpsinMix.m[2][b];
    }
    return channels;
}

// ---------------------------------------------------------------------------
// CIEDE2000 (CIE 142-2001; the formulas as Sharma, Wu and Dalal, "The
// CIEDE2000 color-difference formula", Color Res. Appl. 30, 2005, write
// them) after a Gaussian of 3 arcmin in linear light, the same on all three
// channels: 0.75 pixels at 15 pixels per degree. What the eye resolves at
// the pixel's own scale, hue and chroma weighed as CIEDE2000 weighs them.
// Its channels are linear RGB; W = Jᵀ D J, J CIELAB's Jacobian at the
// blurred original and D CIEDE2000's weights there (1 / S_L², and 1 / S_C²
// and 1 / S_H² along the chroma and the hue, a* stretched by 1 + G; the
// rotation term R_T, which couples chroma and hue among the blues, is left
// out).
constexpr double kPixelScaleSigma = 0.05 * kPixelsPerDegree;  // 3 arcmin: a sigma, not a spread
constexpr Component kPixelScaleComponents[] = {
    {0, 0, kPixelScaleSigma, 1.0}, {1, 0, kPixelScaleSigma, 1.0}, {2, 0, kPixelScaleSigma, 1.0}};
constexpr Matrix3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// ---------------------------------------------------------------------------
// Saturated specks: a pixel whose colour lies in a*b* (CIELAB, D65) farther
// than kSpeckReach from its original's adds kSpeckWeight × (that distance -
// kSpeckReach)² to the error, the distance counting the hue's share and the
// chroma's only where the pixel is the more chromatic (a duller pixel is no
// speck). It sees single pixels of a colour far from the picture's there
// (yellow in dark foliage, magenta in skin, teal in a grey sky), which the
// blurred measures forgive and a person enlarging the picture sees; nearer
// colours, which the mix needs, cost nothing. Not quadratic, but a pixel's
// own: the search adds it to each change exactly. Reach and weight chosen
// on the quality benchmark's tuned pictures (scripts/tune_dither.sh), the
// reach as small as lets a flat colour at the palette's edge keep its mean
// (a dark blue's within 1 Delta E*ab; 15 gave 1.8).
//
// Beyond kFarSpeckReach, which no mix of the colours around an original
// needs, each unit costs kFarSpeckWeight × as much again: with a pixel's own
// lightness weighed as butteraugli's is here, a colour that far in hue but
// of the original's lightness (a purple beside teal pixels in a slate blue,
// 57 away) would otherwise pay for itself.
constexpr double kSpeckReach = 20.0;
constexpr double kSpeckWeight = 1.0;
constexpr double kFarSpeckReach = 40.0;
constexpr double kFarSpeckWeight = 100.0;

// CIELAB (D65) of a linear sRGB colour, with our cube root.
void LabOfLinear(const double rgb[3], double lab[3]);

// ---------------------------------------------------------------------------
// The table.

// The filters of the original, at which W is taken, reach 3 sigma past the
// pixel's edge.
constexpr double kOriginalReach = 3.0;

// A model's W at every pixel from the original (linear RGB, three planes),
// given the model's channels and `scratch`, kWeightScratchPlanes planes of
// kFittedPixels floats.
const int kWeightScratchPlanes = 12;
typedef void (*ModelWeights)(const float* const original[kModelChannels], const float toChannels[3][3], float* scratch,
                             float* const weight[kSymmetric]);

void ScielabWeights(const float* const original[kModelChannels], const float toChannels[3][3], float* scratch,
                    float* const weight[kSymmetric]);
void ButteraugliWeights(const float* const original[kModelChannels], const float toChannels[3][3], float* scratch,
                        float* const weight[kSymmetric]);
void PixelScaleWeights(const float* const original[kModelChannels], const float toChannels[3][3], float* scratch,
                       float* const weight[kSymmetric]);

struct EyeModel {
    Matrix3 toChannels;  // linear RGB to the model's channels
    const Component* components;
    int componentCount;
    ModelWeights weights;
    double weightInSum;  // of the model's error in the error the dither lowers
};

// The models' weights in the sum are chosen on the quality benchmark's tuned
// pictures: scripts/tune_dither.sh measures them and their neighbours.
constexpr EyeModel kEyeModels[] = {
    {Product(kOpponentOfXyz, kXyzOfLinear), kScielabComponents, sizeof kScielabComponents / sizeof kScielabComponents[0],
     ScielabWeights, 1.0},
    {ButteraugliChannels(), kButteraugliWeighed.components, kButteraugliComponentCount, ButteraugliWeights, 0.1},
    {kIdentity, kPixelScaleComponents, sizeof kPixelScaleComponents / sizeof kPixelScaleComponents[0], PixelScaleWeights,
     7.0},
};
constexpr int kModels = sizeof kEyeModels / sizeof kEyeModels[0];

constexpr int ComponentCount()
{
    int count = 0;
    for (const EyeModel& model : kEyeModels) count += model.componentCount;
    return count;
}
constexpr int kComponents = ComponentCount();
