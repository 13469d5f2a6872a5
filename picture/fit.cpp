#include "fit.h"

#include <cstdlib>

#include "linear_light.h"
#include "orientation.h"
#include "resample.h"
#include "linear_colour.h"

// The picture is fitted in its stored orientation and turned last: the
// centred square and the padded whole are the same whichever way the picture
// is turned, so only the finished 160 × 160 pixels need moving.

namespace {

static_assert(kBitmapWidth == kBitmapHeight, "the fitted picture is square");
const int kSide = kBitmapWidth;

float Clamp(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

// One axis of the fit, in stored pixels: the source span that the 160
// output pixels cover, starting at `start`, `step` per output pixel.
struct AxisFit {
    double start;
    double step;
    float coverage[kSide];  // how much of each output pixel the picture covers
};

// The square (of side min(w, h) for crop, max(w, h) for pad) centred on the
// picture. A padded picture covers only part of the square on its shorter
// axis; its edge pixels are covered partly, so they keep a crisp edge.
AxisFit FitAxis(int storedLength, double side)
{
    AxisFit axis;
    axis.step = side / kSide;
    axis.start = (storedLength - side) / 2;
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

}  // namespace

bool FitPicture(const DecodedPicture& picture, FitMode fit, const uint8_t background[3], LinearColour fitted[kFittedPixels])
{
    int width = picture.storedWidth, height = picture.storedHeight;
    double side = fit == kFitPad ? (width > height ? width : height) : (width < height ? width : height);
    AxisFit across = FitAxis(width, side), down = FitAxis(height, side);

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
    ready = ready && BeginLinearRows(picture, columnCount, &linear);
    if (ready) {
        ResampleRows(linear, columns, rows, &buffers);
        EndLinearRows(&linear);

        bool opaque = picture.layout != kSamplesGreyAlpha && picture.layout != kSamplesRgba;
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
