#include "fit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// A picture becomes 160 × 160 in four steps, one row of its samples at a
// time so that no float copy of the whole picture is ever made: each row is
// read into linear light (through the picture's colour profile when it has
// one), resampled across with Lanczos-3 and added into every output row it
// reaches; the 160 × 160 result is composited onto the background and turned
// as its orientation says.
//
// The picture is fitted in its stored orientation and turned last: a square
// of the upright picture is a square of the stored one, found by turning it
// back, and the padded whole is the same whichever way the picture is
// turned, so only the finished 160 × 160 pixels need moving.

namespace {

static_assert(kBitmapWidth == kBitmapHeight, "the fitted picture is square");
const int kSide = kBitmapWidth;

float Clamp(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

int ClampIndex(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// ---- Resampling: which source samples make each output sample and with what
// weights, along one axis. The two axes are two of these, the rows first.

struct ResamplePlan {
    int outputs;
    int taps;       // weights stored per output: the widest window
    int* first;     // per output: the first source sample of its window
    int* count;     // per output: how many samples its window holds
    float* weights; // outputs × taps, each output's weights summing to 1
    int sourceBegin;  // the samples any window touches: [sourceBegin, sourceEnd)
    int sourceEnd;
};

const double kLobes = 3;  // Lanczos-3
const double kPi = 3.14159265358979323846;

double Sinc(double x) { return x == 0 ? 1 : PortableSin(kPi * x) / (kPi * x); }

double Lanczos3(double x) { return std::fabs(x) < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0; }

void FreeResamplePlan(ResamplePlan* plan)
{
    free(plan->first);
    free(plan->count);
    free(plan->weights);
    plan->first = plan->count = nullptr;
    plan->weights = nullptr;
}

// The plan for `outputs` samples, output i covering source coordinates
// start + i × step to start + (i + 1) × step (source sample k covers k to
// k + 1) in a source of `sourceSize` samples, filtered with Lanczos-3 widened
// by the step when it shrinks. Samples beyond the source's edges are the
// edge's. Where each output lies exactly on one source sample (step 1, whole
// start) it takes that sample alone. False when memory ran out.
bool MakeResamplePlan(double start, double step, int outputs, int sourceSize, ResamplePlan* plan)
{
    // Shrinking widens the kernel so that it averages over every sample the
    // output covers; enlarging keeps it at its own width.
    double scale = step > 1 ? step : 1;
    double support = kLobes * scale;
    bool aligned = step == 1 && start == std::floor(start);
    int taps = aligned ? 1 : static_cast<int>(std::ceil(2 * support)) + 1;

    *plan = ResamplePlan{outputs, taps, nullptr, nullptr, nullptr, 0, 0};
    plan->first = static_cast<int*>(malloc(sizeof(int) * outputs));
    plan->count = static_cast<int*>(malloc(sizeof(int) * outputs));
    plan->weights = static_cast<float*>(calloc(static_cast<size_t>(outputs) * taps, sizeof(float)));
    if (!plan->first || !plan->count || !plan->weights) {
        FreeResamplePlan(plan);
        return false;
    }

    for (int i = 0; i < outputs; ++i) {
        float* weights = plan->weights + static_cast<size_t>(i) * taps;
        if (aligned) {
            plan->first[i] = ClampIndex(static_cast<int>(start) + i, 0, sourceSize - 1);
            plan->count[i] = 1;
            weights[0] = 1;
            continue;
        }
        // The samples whose centres (k + 0.5) lie within the support around
        // the output's centre; those beyond an edge count as the edge sample.
        double centre = start + (i + 0.5) * step;
        int low = static_cast<int>(std::floor(centre - support - 0.5)) + 1;
        int high = static_cast<int>(std::ceil(centre + support - 0.5)) - 1;
        int first = ClampIndex(low, 0, sourceSize - 1);
        int last = ClampIndex(high, 0, sourceSize - 1);
        double total = 0;
        for (int k = low; k <= high; ++k) {
            double weight = Lanczos3((k + 0.5 - centre) / scale);
            weights[ClampIndex(k, 0, sourceSize - 1) - first] += static_cast<float>(weight);
            total += weight;
        }
        plan->first[i] = first;
        plan->count[i] = last - first + 1;
        for (int k = 0; k < plan->count[i]; ++k) weights[k] = static_cast<float>(weights[k] / total);
    }
    plan->sourceBegin = plan->first[0];
    plan->sourceEnd = plan->first[outputs - 1] + plan->count[outputs - 1];
    return true;
}

// Resamples one row of premultiplied RGBA floats, four per sample, holding
// the source samples from plan.sourceBegin on, into plan.outputs samples.
void ResampleRow(const ResamplePlan& plan, const float* sourceRow, float* outputRow)
{
    for (int i = 0; i < plan.outputs; ++i) {
        const float* weights = plan.weights + static_cast<size_t>(i) * plan.taps;
        const float* sample = sourceRow + static_cast<size_t>(plan.first[i] - plan.sourceBegin) * 4;
        float sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < plan.count[i]; ++k, sample += 4)
            for (int c = 0; c < 4; ++c) sum[c] += weights[k] * sample[c];
        for (int c = 0; c < 4; ++c) outputRow[i * 4 + c] = sum[c];
    }
}

// ---- EXIF orientation.

// EXIF (CIPA DC-008) names each orientation by where the stored picture's
// first row and first column are shown: 6, for instance, has the first row
// on the right and the first column at the top, a picture to be turned a
// quarter clockwise.
// Index (row × size + column) in the stored square picture of `size` × `size`
// samples of the sample shown at column x, row y, for EXIF orientation 1–8;
// any other value is taken as 1, the picture as stored.
int StoredIndexOfShown(int orientation, int size, int x, int y)
{
    int last = size - 1;
    int row, column;
    switch (orientation) {
    case 2: row = y, column = last - x; break;         // first row at the top, first column on the right
    case 3: row = last - y, column = last - x; break;  // bottom, right
    case 4: row = last - y, column = x; break;         // bottom, left
    case 5: row = x, column = y; break;                // first row on the left, first column at the top
    case 6: row = last - x, column = y; break;         // right, top
    case 7: row = last - x, column = last - y; break;  // right, bottom
    case 8: row = x, column = last - y; break;         // left, bottom
    default: row = y, column = x; break;               // 1: top, left
    }
    return row * size + column;
}

// ---- The fit.

// One axis of the fit, in stored pixels: the source span that the 160
// output pixels cover, starting at `start`, `step` per output pixel.
struct AxisFit {
    double start;
    double step;
    float coverage[kSide];  // how much of each output pixel the picture covers
};

// The square's span along one stored axis, from `start` (of side min(w, h)
// for crop, max(w, h) for pad, when centred). A padded picture covers only
// part of the square on its shorter axis; its edge pixels are covered
// partly, so they keep a crisp edge.
AxisFit FitAxis(int storedLength, double side, double start)
{
    AxisFit axis;
    axis.step = side / kSide;
    axis.start = start;
    double pictureBegin = -axis.start / axis.step, pictureEnd = (storedLength - axis.start) / axis.step;
    for (int i = 0; i < kSide; ++i) {
        double begin = i > pictureBegin ? i : pictureBegin, end = i + 1 < pictureEnd ? i + 1 : pictureEnd;
        axis.coverage[i] = end > begin ? static_cast<float>(end - begin) : 0.0f;
    }
    return axis;
}

struct FitBuffers {
    float* sourceRow;  // one stored row's samples in the window, RGBA
    float* narrowRow;  // that row resampled to 160 pixels, RGBA
    float* square;     // 160 × 160 RGBA: the rows resampled onto 160
};

void FreeFitBuffers(FitBuffers* buffers)
{
    free(buffers->sourceRow);
    free(buffers->narrowRow);
    free(buffers->square);
}

// Each source row is resampled across, then added with its weight into every
// output row whose window holds it: the whole picture is never held in
// floats, only one of its rows and the 160 × 160 result.
void ResampleRows(const LinearRows& linear, const ResamplePlan& columns, const ResamplePlan& rows, FitBuffers* buffers)
{
    int columnCount = columns.sourceEnd - columns.sourceBegin;
    int firstOutput = 0;
    for (int row = rows.sourceBegin; row < rows.sourceEnd; ++row) {
        ReadLinearRow(linear, row, columns.sourceBegin, columnCount, buffers->sourceRow);
        ResampleRow(columns, buffers->sourceRow, buffers->narrowRow);
        while (firstOutput < kSide && rows.first[firstOutput] + rows.count[firstOutput] <= row) ++firstOutput;
        // Windows move monotonically down the picture, so every output row
        // from firstOutput on that starts at or above this row holds it.
        for (int j = firstOutput; j < kSide && rows.first[j] <= row; ++j) {
            float weight = rows.weights[static_cast<size_t>(j) * rows.taps + (row - rows.first[j])];
            float* target = buffers->square + static_cast<size_t>(j) * kSide * 4;
            for (int k = 0; k < kSide * 4; ++k) target[k] += weight * buffers->narrowRow[k];
        }
    }
}

// Premultiplied colour over the background, then the background around a
// padded picture, all in linear light and within 0 … 1 (Lanczos overshoots
// at sharp edges). A picture without alpha is opaque: its resampled alpha,
// a sum of weights, may miss 1 by a rounding error.
LinearColour Composite(const float rgba[4], bool opaque, float coverage, const float background[3])
{
    float opacity = opaque ? 1 : Clamp(rgba[3], 0, 1);
    float out[3];
    for (int c = 0; c < 3; ++c) {
        float over = Clamp(rgba[c], 0, opacity) + (1 - opacity) * background[c];
        out[c] = Clamp(coverage * over + (1 - coverage) * background[c], 0, 1);
    }
    return LinearColour{out[0], out[1], out[2]};
}

bool Transposed(int orientation) { return orientation >= 5 && orientation <= 8; }

// The left and top edges, in stored pixels, of the stored square that
// orientation turns into the upright `square` (StoredIndexOfShown's turns,
// on a picture of storedWidth × storedHeight).
void StoredSquareStart(int orientation, int storedWidth, int storedHeight, const PictureSquare& square, double* left,
                       double* top)
{
    double fromRight = storedWidth - square.side, fromBottom = storedHeight - square.side;
    switch (orientation) {
    case 2: *left = fromRight - square.left, *top = square.top; break;
    case 3: *left = fromRight - square.left, *top = fromBottom - square.top; break;
    case 4: *left = square.left, *top = fromBottom - square.top; break;
    case 5: *left = square.top, *top = square.left; break;
    case 6: *left = square.top, *top = fromBottom - square.left; break;
    case 7: *left = fromRight - square.top, *top = fromBottom - square.left; break;
    case 8: *left = fromRight - square.top, *top = square.left; break;
    default: *left = square.left, *top = square.top; break;
    }
}

}  // namespace

void UprightSize(const DecodedPicture& picture, int* width, int* height)
{
    bool transposed = Transposed(picture.orientation);
    *width = transposed ? picture.storedHeight : picture.storedWidth;
    *height = transposed ? picture.storedWidth : picture.storedHeight;
}

bool SquareInside(const DecodedPicture& picture, const PictureSquare& square)
{
    if (square.side == kCentredSquareSide) return true;
    int width, height;
    UprightSize(picture, &width, &height);
    return square.side >= 1 && square.left >= 0 && square.top >= 0 && int64_t(square.left) + square.side <= width &&
           int64_t(square.top) + square.side <= height;
}

bool FitPicture(const DecodedPicture& picture, const ProfileConversion* profile, FitMode fit,
                const PictureSquare& square, const uint8_t background[3], LinearColour fitted[kFittedPixels])
{
    int width = picture.storedWidth, height = picture.storedHeight;
    double side = fit == kFitPad ? (width > height ? width : height) : (width < height ? width : height);
    double left = (width - side) / 2, top = (height - side) / 2;
    if (fit == kFitCrop && square.side != kCentredSquareSide) {
        side = square.side;
        StoredSquareStart(picture.orientation, width, height, square, &left, &top);
    }
    AxisFit across = FitAxis(width, side, left), down = FitAxis(height, side, top);

    // A JPEG decoded at n/8 of its size has n samples for every 8 stored pixels.
    double samplesPerPixel = picture.scaleEighths / 8.0;
    ResamplePlan columns, rows;
    if (!MakeResamplePlan(across.start * samplesPerPixel, across.step * samplesPerPixel, kSide, picture.width, &columns))
        return false;
    if (!MakeResamplePlan(down.start * samplesPerPixel, down.step * samplesPerPixel, kSide, picture.height, &rows)) {
        FreeResamplePlan(&columns);
        return false;
    }
    int columnCount = columns.sourceEnd - columns.sourceBegin;
    FitBuffers buffers = {
        static_cast<float*>(malloc(sizeof(float) * 4 * static_cast<size_t>(columnCount))),
        static_cast<float*>(malloc(sizeof(float) * 4 * kSide)),
        static_cast<float*>(calloc(static_cast<size_t>(kSide) * kSide * 4, sizeof(float))),
    };
    LinearRows linear;
    bool ready = buffers.sourceRow && buffers.narrowRow && buffers.square;
    ready = ready && BeginLinearRows(picture, profile, columnCount, &linear);
    if (ready) {
        ResampleRows(linear, columns, rows, &buffers);
        EndLinearRows(&linear);

        bool opaque = !HasAlpha(picture.layout);
        float backdrop[3];
        for (int c = 0; c < 3; ++c) backdrop[c] = LinearFromSrgb(background[c] / 255.0f);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                int stored = StoredIndexOfShown(picture.orientation, kSide, x, y);
                int storedRow = stored / kSide, storedColumn = stored % kSide;
                float coverage = across.coverage[storedColumn] * down.coverage[storedRow];
                fitted[y * kSide + x] =
                    Composite(buffers.square + static_cast<size_t>(stored) * 4, opaque, coverage, backdrop);
            }
    }
    FreeFitBuffers(&buffers);
    FreeResamplePlan(&columns);
    FreeResamplePlan(&rows);
    return ready;
}
