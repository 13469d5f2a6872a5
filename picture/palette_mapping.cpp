// Fitted pixels to Palm palette indices.
//
// Without --dither each pixel takes its nearest palette colour. With it, the
// palette's 230 colours are mixed so that the picture, as a person sees it,
// looks as near the original as it can. What a person sees is modelled by
// the eye models of eye_models.h: S-CIELAB at 15 pixels per degree (a Palm
// screen at 30 cm), butteraugli at 1:1 and enlarged, and CIEDE2000 after a
// blur of 3 arcmin (what the eye resolves at the pixel's own scale), each
// made quadratic (eᵀ W e at every point, W from the original alone), and a
// price for saturated specks that sees single pixels. The dither lowers the
// sum of their errors.
//
// The picture is the palette colour of every pixel shown as a square, and
// every filter is a Gaussian convolved with that square (square_filters.h);
// the picture's edges are mirrored, as the measures mirror them.
//
// The search (direct binary search, after Analoui and Allebach, with colours):
// start from a Floyd-Steinberg error diffusion in sRGB, as ImageMagick's;
// then visit the pixels in turn and give each the palette colour that lowers
// the total error most, and try swapping its colour with the next pixel's
// (which moves colour without changing the mean); seven passes, rows
// and columns in turn. Changing pixel p by d changes the quadratic error by
// 2 dᵀ c + dᵀ A d, c the error's pull at p (its gradient) and A the
// curvature there, both in linear RGB; so the best colour is the one nearest
// the target p - A⁻¹ c in the form A (the specks' price, a pixel's own, is
// added to each candidate exactly), and each change updates the error only
// within its filters' reach.
//
// The filters reach far: the wide colour Gaussians spread over some 20
// pixels. So each filter is kept at a spacing that suits its width: the
// narrow ones on the pixels themselves, the wider ones on every second,
// fourth or eighth pixel; what a filtered field costs to update then hardly
// depends on its width. Each level's filtered error is squared on its own
// nodes, with no products between levels (the models' filters are fitted
// level by level for that, scripts/fit_eye_models.py), so the error the
// search keeps, its pulls and its curvatures are exact: the change it
// predicts is the change of the error worked out from scratch (DitherError).
//
// Deterministic: the same floats in every build on every machine. No
// function of the C library but sqrt, fabs and floor, which IEEE 754 makes
// exact everywhere (portable_math.h for exp, log and pow), no fused
// multiply-adds (set for the whole project), one thread, the same order of
// operations every run.
#include "palette_mapping.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "eye_models.h"
#include "square_filters.h"

namespace {

// Four floats at a time: GCC's and Clang's vector types, which become SSE on
// x86-64 and SIMD128 in WebAssembly; the same operations lane by lane as
// scalar code, so the same floats. Loads and stores through memcpy, which
// needs no alignment.
typedef float Floats4 __attribute__((vector_size(16)));

inline Floats4 Load4(const float* from)
{
    Floats4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void Store4(float* to, Floats4 v) { std::memcpy(to, &v, sizeof v); }

inline float Sum4(Floats4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

const int kColours = kFirstUnused;  // entries 230–255 repeat black and some readers reject them
const int kChannels = 3;

// ---------------------------------------------------------------------------
// The palette in the forms the dither works in.

const int kLevelsPerChannel = 6;  // of the colour cube
const int kGreys = 16;            // the cube's six and the ten after it

struct DitherPalette {
    float linear[kColours][kChannels];
    float a[kColours], b[kColours], chroma[kColours];  // CIELAB's a*, b* and C*, for the specks
    float encoded[kColours][kChannels];  // sRGB, 0 … 1
    float level[kLevelsPerChannel];      // the cube's levels in linear light, darkest first
    float grey[kGreys];                  // every grey in linear light, darkest first
    uint8_t greyEntry[kGreys];
};

void BuildDitherPalette(DitherPalette* palette)
{
    for (int i = 0; i < kColours; ++i) {
        const uint8_t bytes[kChannels] = {PalmSystemPalette[i].red, PalmSystemPalette[i].green, PalmSystemPalette[i].blue};
        for (int c = 0; c < kChannels; ++c) {
            palette->encoded[i][c] = bytes[c] / 255.0f;
            palette->linear[i][c] = LinearFromSrgb(bytes[c] / 255.0f);
        }
        const double linear[kChannels] = {palette->linear[i][0], palette->linear[i][1], palette->linear[i][2]};
        double lab[3];
        LabOfLinear(linear, lab);
        palette->a[i] = static_cast<float>(lab[1]);
        palette->b[i] = static_cast<float>(lab[2]);
        palette->chroma[i] = static_cast<float>(std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]));
    }
    for (int v = 0; v < kLevelsPerChannel; ++v) palette->level[v] = LinearFromSrgb(CubeLevel(5 - v) / 255.0f);
    int count = 0;
    for (int i = 0; i < kColours; ++i)
        if (PalmSystemPalette[i].red == PalmSystemPalette[i].green && PalmSystemPalette[i].green == PalmSystemPalette[i].blue)
            palette->greyEntry[count++] = static_cast<uint8_t>(i);
    // Darkest first; 225 (192) falls between 221 (170) and 222 (187).
    for (int i = 1; i < kGreys; ++i)
        for (int j = i; j > 0 && PalmSystemPalette[palette->greyEntry[j]].red < PalmSystemPalette[palette->greyEntry[j - 1]].red; --j) {
            uint8_t swap = palette->greyEntry[j];
            palette->greyEntry[j] = palette->greyEntry[j - 1];
            palette->greyEntry[j - 1] = swap;
        }
    for (int i = 0; i < kGreys; ++i) palette->grey[i] = palette->linear[palette->greyEntry[i]][0];
}

// The cube's entry of the red, green and blue levels, darkest first.
int CubeEntry(int red, int green, int blue) { return CubeIndex(5 - red, 5 - green, 5 - blue); }

// ---------------------------------------------------------------------------
// The models' filters on their levels.

constexpr int kNodes[kLevels] = {kSide, kSide / 2, kSide / 4, kSide / 8};

// A filter's reach in the error: 2 sigma past the pixel's edge, where the
// Gaussian has fallen to an eighth.
constexpr double kErrorReach = 2.0;

// The filter's taps of each pixel coordinate again, padded with zeros to
// whole fours, for the loops that run all the time: they read whole fours of
// nodes, the last ones past the filter's reach (and past the end of a row,
// into the next row or the fields' padding) taken times zero.
const int kWindow = 8;

constexpr bool AllFitTaps()
{
    for (const EyeModel& model : kEyeModels)
        for (int i = 0; i < model.componentCount; ++i) {
            const Component& component = model.components[i];
            const int spacing = kSpacing[component.level];
            if (component.level < 0 || component.level >= kLevels || !FitsTaps(component.sigma, spacing, kErrorReach) ||
                2 * (0.5 + kErrorReach * component.sigma) / spacing + 2 > kWindow)
                return false;
        }
    return FitsTaps(kOpsinBlurSigma, 1, kOriginalReach) && kSide / 16 <= kMaxTaps;
}
static_assert(AllFitTaps(), "every filter's taps fit its tables and its window");

// ---------------------------------------------------------------------------
// The error fields of one model at one level, channel by channel: the
// filtered error F (kept only where a finer level needs it), the weighted
// error G that the pulls sum (the gradient of the error with respect to F),
// and W-bar, the model's weight W gathered onto the level's nodes.

struct LevelFields {
    float* weighted[kChannels];
    float* weight[kSymmetric];
};

struct ModelState {
    float toChannels[kChannels][kChannels];  // linear RGB to the model's channels
    int firstComponent, componentCount;      // in DitherState::component
    LevelFields level[kLevels];
    bool hasFilters[kLevels];
    bool zeroWeight[kSymmetric];  // the entries of W that are 0 everywhere
    // The channels a level's filters read: the others' fields there are
    // never needed (S-CIELAB's coarse levels hold lightness alone, or the
    // colour channels alone).
    bool usesChannel[kLevels][kChannels];
    // The nodes all of a level's filters reach from each pixel coordinate.
    int16_t blockFirst[kLevels][kSide];
    int16_t blockCount[kLevels][kSide];
};

struct ComponentTable {
    int model, level, channel;
    float weight;
    AxisTable axis;
    int fours;  // 1 or 2: the window's width in fours, from axis.first
    float window[kSide][kWindow];
};

void BuildWindow(ComponentTable* table)
{
    const AxisTable& axis = table->axis;
    int widest = 0;
    for (int p = 0; p < kSide; ++p)
        if (axis.count[p] > widest) widest = axis.count[p];
    table->fours = widest <= 4 ? 1 : 2;
    for (int p = 0; p < kSide; ++p)
        for (int i = 0; i < kWindow; ++i) table->window[p][i] = i < axis.count[p] ? axis.tap[p][i] : 0.0f;
}

// W v for a symmetric W kept as xx, yy, zz, xy, xz, yz.
inline void TimesSymmetric(const float w[kSymmetric], const float v[3], float out[3])
{
    out[0] = w[0] * v[0] + w[3] * v[1] + w[4] * v[2];
    out[1] = w[3] * v[0] + w[1] * v[1] + w[5] * v[2];
    out[2] = w[4] * v[0] + w[5] * v[1] + w[2] * v[2];
}

// ---------------------------------------------------------------------------
// The search's settings.

// Passes over the picture at most, rows and columns in turn: on the quality
// benchmark's tuned pictures each pass past the fourth gains less and costs
// some 4 ms (S-CIELAB at 15 pixels per degree 0.700, 0.688, 0.681, 0.677,
// 0.675 times ImageMagick's for 4 to 8 passes); seven keep S-CIELAB where it
// was with room below 100 ms (scripts/tune_dither.sh passes=N).
const int kMaxPasses = 7;
// A change must lower the error (squared Delta E*ab and butteraugli's units,
// summed over the picture) by more than this, so that rounding cannot make
// two colours take turns for ever.
const float kLeastGain = 1e-4f;

// What the dither holds while it works, in one allocation.
const int kFieldFloats = kModels * (kSide * kSide + kSide * kSide / 4 + kSide * kSide / 16 + kSide * kSide / 64) *
                             (kChannels + kSymmetric) +
                         kWindow;  // zeros after the last plane, for the fours read past its end

struct DitherState {
    DitherPalette palette;
    ModelState model[kModels];
    ComponentTable component[kComponents];
    Interpolation pixelTo[kLevels];   // from a pixel coordinate to a level
    float original[kChannels][kFittedPixels];  // linear RGB
    float originalA[kFittedPixels], originalB[kFittedPixels], originalChroma[kFittedPixels];  // for the specks
    float curvature[kSymmetric][kFittedPixels];  // A of each pixel in linear RGB
    // The curvature shared by a pixel and its right neighbour (0) or the one
    // below (1): a swap of their colours changes the error by
    // 2 dᵀ (c_p - c_q) + dᵀ (A_p + A_q - 2 B) d. Before those are worked
    // out, the setting-up's scratch space.
    float shared[2][kSymmetric][kFittedPixels];
    float scratch[3][kFittedPixels];  // for the curvatures
    float fields[kFieldFloats];
};

// Until they are worked out, the shared curvatures' planes are the setting-up's
// scratch: the weights take nine of them.
static_assert(2 * kSymmetric >= kWeightScratchPlanes, "scratch enough for the weights");

// What pixel p costs in specks as palette entry `entry` (eye_models.h).
inline float SpeckCost(const DitherState& s, int p, int entry)
{
    const float da = s.palette.a[entry] - s.originalA[p], db = s.palette.b[entry] - s.originalB[p];
    const float moreChroma = s.palette.chroma[entry] - s.originalChroma[p];
    // the hue's share of the distance, and the chroma's where it is more
    float squared = da * da + db * db - moreChroma * moreChroma;
    if (squared < 0) squared = 0;
    if (moreChroma > 0) squared += moreChroma * moreChroma;
    const float reach = static_cast<float>(kSpeckReach), farReach = static_cast<float>(kFarSpeckReach);
    if (!(squared > reach * reach)) return 0;
    const float distance = std::sqrt(squared);
    const float beyond = distance - reach, farBeyond = distance - farReach;
    float cost = static_cast<float>(kSpeckWeight) * beyond * beyond;
    if (farBeyond > 0) cost += static_cast<float>(kFarSpeckWeight) * farBeyond * farBeyond;
    return cost;
}

void SetUpFields(DitherState* s)
{
    float* next = s->fields;
    std::memset(s->fields + kFieldFloats - kWindow, 0, sizeof(float) * kWindow);
    for (int m = 0; m < kModels; ++m)
        for (int l = 0; l < kLevels; ++l) {
            int size = kNodes[l] * kNodes[l];
            LevelFields& fields = s->model[m].level[l];
            for (int c = 0; c < kChannels; ++c) {
                fields.weighted[c] = next;
                next += size;
            }
            for (int e = 0; e < kSymmetric; ++e) {
                fields.weight[e] = next;
                next += size;
            }
        }
}

void SetUpModels(DitherState* s)
{
    for (int m = 0; m < kModels; ++m) {
        ModelState& model = s->model[m];
        for (int a = 0; a < kChannels; ++a)
            for (int b = 0; b < kChannels; ++b) model.toChannels[a][b] = static_cast<float>(kEyeModels[m].toChannels.m[a][b]);
        const Component* components = kEyeModels[m].components;
        model.componentCount = kEyeModels[m].componentCount;
        model.firstComponent = m == 0 ? 0 : s->model[m - 1].firstComponent + s->model[m - 1].componentCount;
        for (int i = 0; i < model.componentCount; ++i) {
            const Component& component = components[i];
            ComponentTable& table = s->component[model.firstComponent + i];
            table.model = m;
            table.level = component.level;
            table.channel = component.channel;
            table.weight = static_cast<float>(component.weight);
            BuildAxisTable(component.sigma, kSpacing[table.level], kNodes[table.level], kErrorReach, &table.axis);
            BuildWindow(&table);
        }
    }
    for (int m = 0; m < kModels; ++m) {
        ModelState& model = s->model[m];
        for (int l = 0; l < kLevels; ++l) {
            model.hasFilters[l] = false;
            for (int c = 0; c < kChannels; ++c) model.usesChannel[l][c] = false;
            for (int i = 0; i < model.componentCount; ++i) {
                const ComponentTable& table = s->component[model.firstComponent + i];
                if (table.level != l) continue;
                model.hasFilters[l] = true;
                model.usesChannel[l][table.channel] = true;
            }
        }
        for (int l = 0; l < kLevels; ++l)
            for (int p = 0; p < kSide; ++p) {
                int first = kNodes[l], last = -1;
                for (int i = 0; i < model.componentCount; ++i) {
                    const ComponentTable& table = s->component[model.firstComponent + i];
                    if (table.level != l) continue;
                    if (table.axis.first[p] < first) first = table.axis.first[p];
                    if (table.axis.first[p] + table.axis.count[p] - 1 > last) last = table.axis.first[p] + table.axis.count[p] - 1;
                }
                model.blockFirst[l][p] = static_cast<int16_t>(last < 0 ? 0 : first);
                model.blockCount[l][p] = static_cast<int16_t>(last < 0 ? 0 : last - first + 1);
            }
    }
    for (int l = 0; l < kLevels; ++l) {
        BuildInterpolation(1, kSide, kSpacing[l], &s->pixelTo[l]);
    }
}

// ---------------------------------------------------------------------------
// The models' weights W at each pixel, from the original alone (eye_models.cpp).

// W gathered onto the coarser levels' nodes: each pixel's W shared among
// the four nodes around it with the bilinear weights, as the error of a
// coarse field is spread back onto the pixels (zero where the model has no
// filters, and for the entries of W that are 0 everywhere).
void GatherWeights(DitherState* s, ModelState* model)
{
    for (int l = 1; l < kLevels; ++l) {
        LevelFields& fields = model->level[l];
        const int nodes = kNodes[l];
        const Interpolation& to = s->pixelTo[l];
        for (int e = 0; e < kSymmetric; ++e) {
            std::memset(fields.weight[e], 0, sizeof(float) * nodes * nodes);
            if (!model->hasFilters[l] || model->zeroWeight[e]) continue;
            const float* w = model->level[0].weight[e];
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    float v = w[y * kSide + x];
                    float fx = to.fraction[x], fy = to.fraction[y];
                    float* top = fields.weight[e] + to.node[y] * nodes + to.node[x];
                    top[0] += (1 - fy) * (1 - fx) * v;
                    top[1] += (1 - fy) * fx * v;
                    top[nodes] += fy * (1 - fx) * v;
                    top[nodes + 1] += fy * fx * v;
                }
        }
    }
}

// ---------------------------------------------------------------------------
// The error's pull at a pixel and a change of a pixel's colour.

// The pull of one model at pixel (x, y), in its channels: each filter's
// weighted error summed over its reach, and each coarse field seen from the
// finer levels (their filters' mass times W at the pixel times the coarse
// filtered error there).
void ModelPull(const DitherState& s, const ModelState& model, int x, int y, float pull[kChannels])
{
    pull[0] = pull[1] = pull[2] = 0;
    for (int i = 0; i < model.componentCount; ++i) {
        const ComponentTable& table = s.component[model.firstComponent + i];
        const AxisTable& axis = table.axis;
        const int nodes = kNodes[table.level];
        // Down the columns first, four at a time, then along the row.
        const float* field = model.level[table.level].weighted[table.channel] + axis.first[y] * nodes + axis.first[x];
        Floats4 low = {0, 0, 0, 0}, high = {0, 0, 0, 0};
        for (int ky = 0; ky < axis.count[y]; ++ky) {
            const float* row = field + ky * nodes;
            const float w = axis.tap[y][ky];
            low += w * Load4(row);
            if (table.fours == 2) high += w * Load4(row + 4);
        }
        float sum = Sum4(low * Load4(table.window[x]));
        if (table.fours == 2) sum += Sum4(high * Load4(table.window[x] + 4));
        pull[table.channel] += table.weight * sum;
    }
}

// Both models' pull at a pixel, in linear RGB.
void PullAt(const DitherState& s, int x, int y, float pull[kChannels])
{
    pull[0] = pull[1] = pull[2] = 0;
    for (int m = 0; m < kModels; ++m) {
        const ModelState& model = s.model[m];
        float own[kChannels];
        ModelPull(s, model, x, y, own);
        for (int b = 0; b < kChannels; ++b)
            pull[b] += model.toChannels[0][b] * own[0] + model.toChannels[1][b] * own[1] + model.toChannels[2][b] * own[2];
    }
}

// The largest block of nodes one change reaches at a level, and the stride
// of its rows, which leaves room for a filter's fours past the block's end.
const int kMaxReach = kMaxTaps;
const int kBlockStride = kMaxReach + kWindow;
typedef float Block[kChannels][kMaxReach * kBlockStride];

// Pixel (x, y) changed by `change` (linear RGB) and, when `pair` is set, the
// pixel (x + dx, y + dy) by minus `change` (a swap of their colours, dx and
// dy 0 or 1): every filtered field they reach, the weighted errors of those
// nodes, and the coarse nodes' weighted errors that see the pixels' own.
void ChangePixels(DitherState* s, int x, int y, const float change[kChannels], bool pair, int dx, int dy)
{
    const int pixels = pair ? 2 : 1;
    const int xs[2] = {x, x + dx}, ys[2] = {y, y + dy};
    const float signs[2] = {1.0f, -1.0f};
    for (int m = 0; m < kModels; ++m) {
        ModelState& model = s->model[m];
        float delta[kChannels];
        for (int a = 0; a < kChannels; ++a)
            delta[a] = model.toChannels[a][0] * change[0] + model.toChannels[a][1] * change[1] + model.toChannels[a][2] * change[2];
        for (int l = 0; l < kLevels; ++l) {
            const int left = model.blockFirst[l][x], top = model.blockFirst[l][y];
            const int width = model.blockFirst[l][xs[pixels - 1]] + model.blockCount[l][xs[pixels - 1]] - left;
            const int height = model.blockFirst[l][ys[pixels - 1]] + model.blockCount[l][ys[pixels - 1]] - top;
            if (model.blockCount[l][x] == 0) continue;
            Block filtered;
            for (int c = 0; c < kChannels; ++c)
                for (int i = 0; i < height * kBlockStride; i += 4) Store4(filtered[c] + i, Floats4{0, 0, 0, 0});
            for (int k = 0; k < pixels; ++k)
                for (int i = 0; i < model.componentCount; ++i) {
                    const ComponentTable& table = s->component[model.firstComponent + i];
                    if (table.level != l) continue;
                    const AxisTable& axis = table.axis;
                    const int px = xs[k], py = ys[k];
                    const float scaled = signs[k] * table.weight * delta[table.channel];
                    float* block = filtered[table.channel] + (axis.first[py] - top) * kBlockStride + (axis.first[px] - left);
                    const Floats4 low = Load4(table.window[px]), high = Load4(table.window[px] + 4);
                    for (int ky = 0; ky < axis.count[py]; ++ky) {
                        const float w = scaled * axis.tap[py][ky];
                        float* row = block + ky * kBlockStride;
                        Store4(row, Load4(row) + w * low);
                        if (table.fours == 2) Store4(row + 4, Load4(row + 4) + w * high);
                    }
                }
            LevelFields& fields = model.level[l];
            const int nodes = kNodes[l];
            Block weighted;
            for (int by = 0; by < height; ++by) {
                const int node = (top + by) * nodes + left, at = by * kBlockStride;
                const float *d0 = filtered[0] + at, *d1 = filtered[1] + at, *d2 = filtered[2] + at;
                const float *xx = fields.weight[0] + node, *yy = fields.weight[1] + node, *zz = fields.weight[2] + node;
                const float *xy = fields.weight[3] + node, *xz = fields.weight[4] + node, *yz = fields.weight[5] + node;
                float *w0 = weighted[0] + at, *w1 = weighted[1] + at, *w2 = weighted[2] + at;
                float *g0 = fields.weighted[0] + node, *g1 = fields.weighted[1] + node, *g2 = fields.weighted[2] + node;
                // The pixels' own level four nodes at a time, all three
                // channels; the rest node by node, a coarse level only into
                // its own channels.
                int bx = 0;
                if (l == 0)
                    for (; bx + 4 <= width; bx += 4) {
                        const Floats4 e0 = Load4(d0 + bx), e1 = Load4(d1 + bx), e2 = Load4(d2 + bx);
                        const Floats4 vxy = Load4(xy + bx), vxz = Load4(xz + bx), vyz = Load4(yz + bx);
                        const Floats4 x0 = Load4(xx + bx) * e0 + vxy * e1 + vxz * e2;
                        const Floats4 x1 = vxy * e0 + Load4(yy + bx) * e1 + vyz * e2;
                        const Floats4 x2 = vxz * e0 + vyz * e1 + Load4(zz + bx) * e2;
                        Store4(w0 + bx, x0);
                        Store4(w1 + bx, x1);
                        Store4(w2 + bx, x2);
                        Store4(g0 + bx, Load4(g0 + bx) + x0);
                        Store4(g1 + bx, Load4(g1 + bx) + x1);
                        Store4(g2 + bx, Load4(g2 + bx) + x2);
                    }
                const int rest = bx;
                for (; bx < width; ++bx) {
                    w0[bx] = xx[bx] * d0[bx] + xy[bx] * d1[bx] + xz[bx] * d2[bx];
                    w1[bx] = xy[bx] * d0[bx] + yy[bx] * d1[bx] + yz[bx] * d2[bx];
                    w2[bx] = xz[bx] * d0[bx] + yz[bx] * d1[bx] + zz[bx] * d2[bx];
                }
                for (int c = 0; c < kChannels; ++c) {
                    if (l > 0 && !model.usesChannel[l][c]) continue;
                    float* g = fields.weighted[c] + node;
                    const float* w = weighted[c] + at;
                    for (int k = rest; k < width; ++k) g[k] += w[k];
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The setting-up of the fields for the starting picture: each model's error,
// filtered onto every level, its weighted form, and the pixels' own error
// gathered onto the coarse levels.
void InitialiseFields(DitherState* s, const uint8_t indices[kPixelBytes], float* scratch)
{
    float* error[kChannels] = {scratch, scratch + kFittedPixels, scratch + 2 * kFittedPixels};
    float* filtered[kChannels] = {scratch + 3 * kFittedPixels, scratch + 4 * kFittedPixels, scratch + 5 * kFittedPixels};
    float* rows = scratch + 6 * kFittedPixels;
    for (int m = 0; m < kModels; ++m) {
        ModelState& model = s->model[m];
        for (int i = 0; i < kFittedPixels; ++i) {
            const float* colour = s->palette.linear[indices[i]];
            float d[kChannels] = {colour[0] - s->original[0][i], colour[1] - s->original[1][i], colour[2] - s->original[2][i]};
            for (int a = 0; a < kChannels; ++a)
                error[a][i] = model.toChannels[a][0] * d[0] + model.toChannels[a][1] * d[1] + model.toChannels[a][2] * d[2];
        }
        for (int l = 0; l < kLevels; ++l) {
            LevelFields& fields = model.level[l];
            const int nodes = kNodes[l], size = nodes * nodes;
            float* out[kChannels];
            for (int c = 0; c < kChannels; ++c) {
                out[c] = filtered[c];
                std::memset(out[c], 0, sizeof(float) * size);
                std::memset(fields.weighted[c], 0, sizeof(float) * size);
            }
            for (int i = 0; i < model.componentCount; ++i) {
                const ComponentTable& table = s->component[model.firstComponent + i];
                if (table.level == l) AddFiltered(error[table.channel], table.axis, nodes, table.weight, rows, out[table.channel]);
            }
            for (int node = 0; node < size; ++node) {
                float d[kChannels], w[kSymmetric], weighted[kChannels];
                for (int c = 0; c < kChannels; ++c) d[c] = out[c][node];
                for (int e = 0; e < kSymmetric; ++e) w[e] = fields.weight[e][node];
                TimesSymmetric(w, d, weighted);
                for (int c = 0; c < kChannels; ++c) fields.weighted[c][node] += weighted[c];
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The curvatures: A of each pixel and B of each pixel with its neighbour,
// exactly those of the error the fields hold, each level's summed node by
// node (W changes a great deal from pixel to pixel, and W-bar from node to
// node).

// What one entry (r, c) of a model's curvature adds to the symmetric part
// of the curvature in linear RGB, Tᵀ b T: ½ (T_ra T_cb + T_rb T_ca) for
// each of its six entries (a, b).
struct RgbShares {
    float share[kChannels][kChannels][kSymmetric];
};

RgbShares SharesOf(const ModelState& model)
{
    RgbShares shares;
    for (int r = 0; r < kChannels; ++r)
        for (int c = 0; c < kChannels; ++c)
            for (int e = 0; e < kSymmetric; ++e) {
                int a = kSymmetricRow[e], b = kSymmetricColumn[e];
                shares.share[r][c][e] = 0.5f * (model.toChannels[r][a] * model.toChannels[c][b] +
                                                model.toChannels[r][b] * model.toChannels[c][a]);
            }
    return shares;
}

// Two filters' taps along one axis where both reach: the one of coordinate
// p and the other of q. Returns the first node, and the count into *count.
int AxisProduct(const AxisTable& a, int p, const AxisTable& b, int q, float product[kMaxTaps], int* count)
{
    int first = a.first[p] > b.first[q] ? a.first[p] : b.first[q];
    int lastA = a.first[p] + a.count[p] - 1, lastB = b.first[q] + b.count[q] - 1;
    int last = lastA < lastB ? lastA : lastB;
    *count = last >= first ? last - first + 1 : 0;
    for (int i = 0; i < *count; ++i) product[i] = a.tap[p][first + i - a.first[p]] * b.tap[q][first + i - b.first[q]];
    return first;
}

// Every pixel's curvature with the pixel (dx, dy) away (A for 0, 0; B
// otherwise; at the picture's last column or row, the pixel with itself),
// every model, added into out in linear RGB. `rows`, `pair` and `sum` are
// three planes of scratch.
void AddCurvatures(const DitherState& s, int dx, int dy, float* rows, float* pair, float* sum, float* const out[kSymmetric])
{
    const bool same = dx == 0 && dy == 0;
    for (int m = 0; m < kModels; ++m) {
        const ModelState& model = s.model[m];
        const RgbShares shares = SharesOf(model);
        const ComponentTable* component = s.component + model.firstComponent;
        // For filters j (channel r) and k (channel c) of one level, the sum
        // over its nodes of j's weight from p, W-bar_rc there and k's
        // weight from q; along the rows, then down the columns. Summed for
        // each pair of channels, then taken to RGB once.
        for (int e = 0; e < kSymmetric; ++e) {
            if (model.zeroWeight[e]) continue;  // butteraugli's blue alone
            const int r = kSymmetricRow[e], c = kSymmetricColumn[e];
            for (int i = 0; i < kFittedPixels; ++i) sum[i] = 0;
            for (int j = 0; j < model.componentCount; ++j)
                for (int k = 0; k < model.componentCount; ++k) {
                    const ComponentTable &tj = component[j], &tk = component[k];
                    if (tj.level != tk.level || !((tj.channel == r && tk.channel == c) || (tj.channel == c && tk.channel == r)))
                        continue;
                    if (same && k < j) continue;  // the same as (k, j): counted twice below
                    const int nodes = kNodes[tj.level];
                    const float* w = model.level[tj.level].weight[e];
                    float product[kSide][kMaxTaps];
                    int first[kSide], count[kSide];
                    for (int x = 0; x < kSide; ++x)
                        first[x] = AxisProduct(tj.axis, x, tk.axis, x + dx < kSide ? x + dx : x, product[x], &count[x]);
                    for (int y = 0; y < nodes; ++y)
                        for (int x = 0; x < kSide; ++x) {
                            const float* row = w + y * nodes + first[x];
                            float total = 0;
                            for (int i = 0; i < count[x]; ++i) total += product[x][i] * row[i];
                            rows[y * kSide + x] = total;
                        }
                    const float factor = tj.weight * tk.weight * (same && k != j ? 2.0f : 1.0f);
                    for (int y = 0; y < kSide; ++y) {
                        float product[kMaxTaps];
                        int count;
                        int first = AxisProduct(tj.axis, y, tk.axis, y + dy < kSide ? y + dy : y, product, &count);
                        float* to = pair + y * kSide;
                        for (int x = 0; x < kSide; ++x) to[x] = 0;
                        for (int i = 0; i < count; ++i) {
                            const float* from = rows + (first + i) * kSide;
                            for (int x = 0; x < kSide; ++x) to[x] += product[i] * from[x];
                        }
                        float* into = sum + y * kSide;
                        for (int x = 0; x < kSide; ++x) into[x] += factor * to[x];
                    }
                }
            for (int q = 0; q < kSymmetric; ++q) {
                const float share = shares.share[r][c][q];
                float* o = out[q];
                for (int i = 0; i < kFittedPixels; ++i) o[i] += share * sum[i];
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The start: Floyd-Steinberg error diffusion in sRGB, each row the other way
// from the last, each pixel the palette colour nearest in sRGB to its own
// plus the error it received (clamped to 0 … 1), as ImageMagick does it.
// Nearest by the search's own weights W instead, it goes far wrong: near
// black W is hundreds of times W near white, and thin dark lines on light
// ground come out light, which the search then never recovers from.

int NearestInSrgb(const DitherPalette& palette, const float want[kChannels])
{
    // The cube is even in sRGB, so its nearest entry is each channel rounded;
    // the greys' nearest is the one nearest the mean; then the last four.
    int level[kChannels];
    for (int c = 0; c < kChannels; ++c) level[c] = static_cast<int>(want[c] * 5.0f + 0.5f);
    int best = CubeEntry(level[0], level[1], level[2]);
    auto distance = [&](int entry) {
        float sum = 0;
        for (int c = 0; c < kChannels; ++c) sum += (palette.encoded[entry][c] - want[c]) * (palette.encoded[entry][c] - want[c]);
        return sum;
    };
    float bestDistance = distance(best);
    for (int i = kCubeSize; i < kColours; ++i) {
        float d = distance(i);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void DiffuseError(const DitherState& s, uint8_t indices[kPixelBytes])
{
    const SrgbByteTable bytes = MakeSrgbByteTable();
    const int kErrorRow = kSide + 2;  // a pixel of margin on each side
    float errors[2][kErrorRow][kChannels] = {};
    float(*current)[kChannels] = errors[0] + 1;
    float(*next)[kChannels] = errors[1] + 1;
    for (int y = 0; y < kSide; ++y) {
        bool leftToRight = y % 2 == 0;
        int step = leftToRight ? 1 : -1;
        for (int i = 0; i < kSide; ++i) {
            int x = leftToRight ? i : kSide - 1 - i, p = y * kSide + x;
            float want[kChannels];
            for (int c = 0; c < kChannels; ++c) {
                float v = LookUpSrgbByte(bytes, s.original[c][p]) / 255.0f + current[x][c];
                want[c] = v < 0 ? 0 : v > 1 ? 1 : v;
            }
            int chosen = NearestInSrgb(s.palette, want);
            indices[p] = static_cast<uint8_t>(chosen);
            for (int c = 0; c < kChannels; ++c) {
                float error = want[c] - s.palette.encoded[chosen][c];
                current[x + step][c] += error * (7.0f / 16.0f);
                next[x - step][c] += error * (3.0f / 16.0f);
                next[x][c] += error * (5.0f / 16.0f);
                next[x + step][c] += error * (1.0f / 16.0f);
            }
        }
        float(*done)[kChannels] = current;
        current = next;
        next = done;
        std::memset(next - 1, 0, sizeof(float) * kErrorRow * kChannels);
    }
}

// ---------------------------------------------------------------------------
// The search.

// The change in error when pixel p, now `from`, becomes `to`: 2 dᵀ c + dᵀ A d.
float ChangeOfError(const DitherPalette& palette, const float a[kSymmetric], const float pull[kChannels], int from, int to)
{
    float d[kChannels], ad[kChannels];
    for (int c = 0; c < kChannels; ++c) d[c] = palette.linear[to][c] - palette.linear[from][c];
    TimesSymmetric(a, d, ad);
    return d[0] * (ad[0] + 2 * pull[0]) + d[1] * (ad[1] + 2 * pull[1]) + d[2] * (ad[2] + 2 * pull[2]);
}

// The palette entry that lowers the error most at a pixel now `current`,
// with its change of error. The target t = current - A⁻¹ c is where the
// error would be least; the candidates are the cube's entries around it (the
// two red and two green levels either side, each pair with its best blue
// level: along blue the error is a parabola), the grey nearest the best grey
// (along the greys too) and the four colours after the greys.
int BestColour(const DitherState& s, int p, const float a[kSymmetric], const float pull[kChannels], int current, float* gain)
{
    const DitherPalette& palette = s.palette;
    // A⁻¹ c by the cofactors.
    const float xx = a[0], yy = a[1], zz = a[2], xy = a[3], xz = a[4], yz = a[5];
    const float cxx = yy * zz - yz * yz, cyy = xx * zz - xz * xz, czz = xx * yy - xy * xy;
    const float cxy = xz * yz - xy * zz, cxz = xy * yz - xz * yy, cyz = xy * xz - xx * yz;
    const float determinant = xx * cxx + xy * cxy + xz * cxz;
    *gain = 0;
    if (!(determinant > 0)) return current;
    const float inverse = 1.0f / determinant;
    float target[kChannels];
    target[0] = palette.linear[current][0] - (cxx * pull[0] + cxy * pull[1] + cxz * pull[2]) * inverse;
    target[1] = palette.linear[current][1] - (cxy * pull[0] + cyy * pull[1] + cyz * pull[2]) * inverse;
    target[2] = palette.linear[current][2] - (cxz * pull[0] + cyz * pull[1] + czz * pull[2]) * inverse;

    int candidates[10], count = 0;
    int lowRed = 0, lowGreen = 0;
    for (int v = 1; v + 1 < kLevelsPerChannel; ++v) {
        lowRed += target[0] >= palette.level[v];
        lowGreen += target[1] >= palette.level[v];
    }
    for (int r = lowRed; r <= lowRed + 1; ++r)
        for (int g = lowGreen; g <= lowGreen + 1; ++g) {
            float vertex = target[2] - (xz * (palette.level[r] - target[0]) + yz * (palette.level[g] - target[1])) / zz;
            int blue = 0;
            for (int v = 1; v < kLevelsPerChannel; ++v)
                if (vertex > 0.5f * (palette.level[v - 1] + palette.level[v])) blue = v;
            candidates[count++] = CubeEntry(r, g, blue);
        }
    const float sumA = xx + yy + zz + 2 * (xy + xz + yz);
    const float greyVertex = ((xx + xy + xz) * target[0] + (xy + yy + yz) * target[1] + (xz + yz + zz) * target[2]) / sumA;
    int grey = 0;
    for (int i = 1; i < kGreys; ++i)
        if (greyVertex > 0.5f * (palette.grey[i - 1] + palette.grey[i])) grey = i;
    candidates[count++] = palette.greyEntry[grey];
    for (int i = kCubeSize + 10; i < kColours; ++i) candidates[count++] = i;

    int best = current;
    float bestChange = 0;
    const float speck = SpeckCost(s, p, current);
    for (int i = 0; i < count; ++i) {
        if (candidates[i] == current) continue;
        const float quadratic = ChangeOfError(palette, a, pull, current, candidates[i]);
        // A candidate's specks cost nothing or more, so this is the least
        // its change can be (rounding keeps the order): past the best, it
        // cannot win, and its specks need not be worked out.
        if (!(quadratic - speck < bestChange)) continue;
        float change = quadratic + (SpeckCost(s, p, candidates[i]) - speck);
        if (change < bestChange) {
            bestChange = change;
            best = candidates[i];
        }
    }
    *gain = bestChange;
    return best;
}

void CurvatureAt(const DitherState& s, int p, float a[kSymmetric])
{
    for (int e = 0; e < kSymmetric; ++e) a[e] = s.curvature[e][p];
}

// Pixel (x, y), now `from`, and the next one (x + dx, y + dy), now `to`,
// swap their colours.
void Swap(DitherState* s, uint8_t indices[kPixelBytes], int x, int y, int dx, int dy, int from, int to)
{
    float change[kChannels];
    for (int c = 0; c < kChannels; ++c) change[c] = s->palette.linear[to][c] - s->palette.linear[from][c];
    ChangePixels(s, x, y, change, true, dx, dy);
    indices[y * kSide + x] = static_cast<uint8_t>(to);
    indices[(y + dy) * kSide + x + dx] = static_cast<uint8_t>(from);
}

// Who watches the search (the tests): told of every change, with the
// change of error the search predicted for it; `kept` sums those changes.
struct Watch {
    DitherWatcher watcher;
    void* context;
    double kept;
};

void Report(Watch* watch, const uint8_t indices[kPixelBytes], int pixel, int other, int from, int to, float predicted)
{
    if (watch == nullptr) return;
    watch->kept += predicted;
    if (watch->watcher == nullptr) return;
    const DitherChange change = {pixel, other, static_cast<uint8_t>(from), static_cast<uint8_t>(to), predicted};
    watch->watcher(watch->context, indices, change);
}

void Search(DitherState* s, uint8_t indices[kPixelBytes], Watch* watch)
{
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // Even passes go along the rows and swap with the pixel to the right,
        // odd ones down the columns and swap with the pixel below; so the
        // pixel swapped with is the next visited, and its pull carries over.
        const bool alongRows = pass % 2 == 0;
        int changes = 0;
        bool havePull = false;
        float pull[kChannels];
        for (int outer = 0; outer < kSide; ++outer)
            for (int inner = 0; inner < kSide; ++inner) {
                const int x = alongRows ? inner : outer, y = alongRows ? outer : inner, p = y * kSide + x;
                if (!havePull) PullAt(*s, x, y, pull);
                float a[kSymmetric];
                CurvatureAt(*s, p, a);
                int current = indices[p];
                float gain;
                int best = BestColour(*s, p, a, pull, current, &gain);
                if (best != current && gain < -kLeastGain) {
                    float change[kChannels], moved[kChannels];
                    for (int c = 0; c < kChannels; ++c) change[c] = s->palette.linear[best][c] - s->palette.linear[current][c];
                    ChangePixels(s, x, y, change, false, 0, 0);
                    indices[p] = static_cast<uint8_t>(best);
                    Report(watch, indices, p, -1, current, best, gain);
                    TimesSymmetric(a, change, moved);
                    for (int c = 0; c < kChannels; ++c) pull[c] += moved[c];
                    current = best;
                    ++changes;
                }
                havePull = false;
                if (inner + 1 == kSide) continue;
                const int nx = alongRows ? x + 1 : x, ny = alongRows ? y : y + 1, q = ny * kSide + nx;
                float nextPull[kChannels];
                PullAt(*s, nx, ny, nextPull);
                const int other = indices[q];
                if (other != current) {
                    float d[kChannels], sum[kSymmetric], dd[kChannels];
                    for (int c = 0; c < kChannels; ++c) d[c] = s->palette.linear[other][c] - s->palette.linear[current][c];
                    for (int e = 0; e < kSymmetric; ++e)
                        sum[e] = s->curvature[e][p] + s->curvature[e][q] - 2 * s->shared[alongRows ? 0 : 1][e][p];
                    TimesSymmetric(sum, d, dd);
                    float swapChange = 0;
                    for (int c = 0; c < kChannels; ++c) swapChange += d[c] * (dd[c] + 2 * (pull[c] - nextPull[c]));
                    // the least the specks can make it first, as in BestColour
                    const float speckBefore = SpeckCost(*s, p, current), otherSpeckBefore = SpeckCost(*s, q, other);
                    if (swapChange + ((0.0f - speckBefore) + (0.0f - otherSpeckBefore)) < -kLeastGain)
                        swapChange += (SpeckCost(*s, p, other) - speckBefore) + (SpeckCost(*s, q, current) - otherSpeckBefore);
                    else
                        swapChange = 0;
                    if (swapChange < -kLeastGain) {
                        Swap(s, indices, x, y, nx - x, ny - y, current, other);
                        Report(watch, indices, p, q, current, other, swapChange);
                        ++changes;
                        continue;
                    }
                }
                std::memcpy(pull, nextPull, sizeof pull);
                havePull = true;
            }
        if (changes == 0) break;
    }
}

// The dither's state for a picture: the palette, the models' tables and
// their weights W from the original. Null when memory ran out.
DitherState* NewDitherState(const LinearColour fitted[kFittedPixels])
{
    DitherState* s = static_cast<DitherState*>(std::malloc(sizeof(DitherState)));
    if (s == nullptr) return nullptr;
    BuildDitherPalette(&s->palette);
    SetUpFields(s);
    SetUpModels(s);
    // What a screen can show: light beyond 0 … 1 (a resampling filter's
    // overshoot) is taken as the nearest end. Darker than black, a colour
    // would otherwise be matched in its hue by coloured pixels.
    for (int i = 0; i < kFittedPixels; ++i) {
        const float rgb[kChannels] = {fitted[i].red, fitted[i].green, fitted[i].blue};
        for (int c = 0; c < kChannels; ++c) s->original[c][i] = rgb[c] < 0 ? 0 : rgb[c] > 1 ? 1 : rgb[c];
    }
    float* scratch = s->shared[0][0];
    const float* original[kChannels] = {s->original[0], s->original[1], s->original[2]};
    for (int m = 0; m < kModels; ++m) {
        float* const* weight = s->model[m].level[0].weight;
        kEyeModels[m].weights(original, s->model[m].toChannels, scratch, weight);
        const float weightInSum = static_cast<float>(kEyeModels[m].weightInSum);
        for (int e = 0; e < kSymmetric; ++e)
            for (int i = 0; i < kFittedPixels; ++i) weight[e][i] *= weightInSum;
        for (int e = 0; e < kSymmetric; ++e) {
            bool zero = true;
            for (int i = 0; i < kFittedPixels && zero; ++i) zero = weight[e][i] == 0;
            s->model[m].zeroWeight[e] = zero;
        }
        GatherWeights(s, &s->model[m]);
    }
    for (int i = 0; i < kFittedPixels; ++i) {
        const double rgb[kChannels] = {s->original[0][i], s->original[1][i], s->original[2][i]};
        double lab[3];
        LabOfLinear(rgb, lab);
        s->originalA[i] = static_cast<float>(lab[1]);
        s->originalB[i] = static_cast<float>(lab[2]);
        s->originalChroma[i] = static_cast<float>(std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]));
    }
    return s;
}

// The fields of the starting picture, and the curvatures.
void StartFields(DitherState* s, const uint8_t indices[kPixelBytes])
{
    InitialiseFields(s, indices, s->shared[0][0]);
    float* curvature[kSymmetric], *right[kSymmetric], *below[kSymmetric];
    for (int e = 0; e < kSymmetric; ++e) {
        curvature[e] = s->curvature[e];
        right[e] = s->shared[0][e];
        below[e] = s->shared[1][e];
    }
    std::memset(s->curvature, 0, sizeof s->curvature);
    std::memset(s->shared, 0, sizeof s->shared);
    AddCurvatures(*s, 0, 0, s->scratch[0], s->scratch[1], s->scratch[2], curvature);
    AddCurvatures(*s, 1, 0, s->scratch[0], s->scratch[1], s->scratch[2], right);
    AddCurvatures(*s, 0, 1, s->scratch[0], s->scratch[1], s->scratch[2], below);
}

// The error of a picture of indices, worked out from scratch apart from the
// fields the search keeps: for each model, each level's filtered error
// squared in W-bar at its nodes, and twice the pixels' own error (times
// massBelow) in W against each coarse field seen at the pixel. False when
// memory ran out.
bool FieldsError(const DitherState& s, const uint8_t indices[kPixelBytes], double* error)
{
    float* planes = static_cast<float*>(std::malloc(sizeof(float) * kFittedPixels * 7));
    if (planes == nullptr) return false;
    float* own[kChannels] = {planes, planes + kFittedPixels, planes + 2 * kFittedPixels};
    float* filtered[kChannels] = {planes + 3 * kFittedPixels, planes + 4 * kFittedPixels, planes + 5 * kFittedPixels};
    float* rows = planes + 6 * kFittedPixels;
    double sum = 0;
    for (int m = 0; m < kModels; ++m) {
        const ModelState& model = s.model[m];
        for (int i = 0; i < kFittedPixels; ++i) {
            const float* colour = s.palette.linear[indices[i]];
            const float d[kChannels] = {colour[0] - s.original[0][i], colour[1] - s.original[1][i], colour[2] - s.original[2][i]};
            for (int a = 0; a < kChannels; ++a)
                own[a][i] = model.toChannels[a][0] * d[0] + model.toChannels[a][1] * d[1] + model.toChannels[a][2] * d[2];
        }
        for (int l = 0; l < kLevels; ++l) {
            if (!model.hasFilters[l]) continue;
            const int nodes = kNodes[l];
            for (int c = 0; c < kChannels; ++c) std::memset(filtered[c], 0, sizeof(float) * nodes * nodes);
            for (int i = 0; i < model.componentCount; ++i) {
                const ComponentTable& table = s.component[model.firstComponent + i];
                if (table.level == l) AddFiltered(own[table.channel], table.axis, nodes, table.weight, rows, filtered[table.channel]);
            }
            for (int node = 0; node < nodes * nodes; ++node)
                for (int e = 0; e < kSymmetric; ++e) {
                    const double w = model.level[l].weight[e][node] * (e < kChannels ? 1.0 : 2.0);
                    sum += w * filtered[kSymmetricRow[e]][node] * filtered[kSymmetricColumn[e]][node];
                }
        }
    }
    for (int i = 0; i < kFittedPixels; ++i) sum += SpeckCost(s, i, indices[i]);
    std::free(planes);
    *error = sum;
    return true;
}

}  // namespace

void MapToNearestPalmColours(const LinearColour fitted[kFittedPixels], uint8_t indices[kPixelBytes])
{
    const SrgbByteTable bytes = MakeSrgbByteTable();
    for (int i = 0; i < kFittedPixels; ++i) {
        const LinearColour& colour = fitted[i];
        indices[i] = static_cast<uint8_t>(NearestPaletteIndex(LookUpSrgbByte(bytes, colour.red),
                                                              LookUpSrgbByte(bytes, colour.green),
                                                              LookUpSrgbByte(bytes, colour.blue)));
    }
}

bool DitherToPalmColours(const LinearColour fitted[kFittedPixels], uint8_t indices[kPixelBytes])
{
    return DitherWatched(fitted, indices, nullptr, nullptr, nullptr);
}

bool DitherWatched(const LinearColour fitted[kFittedPixels], uint8_t indices[kPixelBytes], DitherWatcher watcher, void* context,
                   DitherRecord* record)
{
    DitherState* s = NewDitherState(fitted);
    if (s == nullptr) return false;
    DiffuseError(*s, indices);
    Watch watch = {watcher, context, 0};
    if (record != nullptr && !FieldsError(*s, indices, &record->startError)) {
        std::free(s);
        return false;
    }
    StartFields(s, indices);
    Search(s, indices, record != nullptr || watcher != nullptr ? &watch : nullptr);
    if (record != nullptr) record->keptError = record->startError + watch.kept;
    std::free(s);
    return true;
}

bool DitherError(const LinearColour fitted[kFittedPixels], const uint8_t indices[kPixelBytes], double* error)
{
    DitherState* s = NewDitherState(fitted);
    if (s == nullptr) return false;
    bool worked = FieldsError(*s, indices, error);
    std::free(s);
    return worked;
}

bool DitherBitmapColours(const BitmapPaletteEntry sourcePalette[kPaletteSize], uint8_t pixels[kPixelBytes])
{
    LinearColour linearPalette[kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i) {
        const BitmapPaletteEntry& entry = sourcePalette[i];
        linearPalette[i] = LinearColour{LinearFromSrgb(entry.red / 255.0f), LinearFromSrgb(entry.green / 255.0f),
                                        LinearFromSrgb(entry.blue / 255.0f)};
    }
    LinearColour* fitted = static_cast<LinearColour*>(std::malloc(sizeof(LinearColour) * kFittedPixels));
    if (!fitted) return false;
    for (int i = 0; i < kFittedPixels; ++i) fitted[i] = linearPalette[pixels[i]];
    bool dithered = DitherToPalmColours(fitted, pixels);
    std::free(fitted);
    return dithered;
}
