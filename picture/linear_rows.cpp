/*
 * Turns stored samples into linear-light floats through one of several routes, chosen by whether
 * there is a profile, by the layout and by the sample width. BeginLinearRows allocates only the
 * buffer its route needs, and ReadLinearRow tests the same conditions again to find it, so the two
 * must stay in step. With a profile, each read overwrites the shared `profiled` row, so one
 * LinearRows cannot serve two reads at once. EndLinearRows releases whichever buffer was made.
 */
#include "linear_rows.h"

#include <cstdlib>
#include <cstring>

#include "linear_colour.h"

namespace {

// Sample k of a pixel whose samples start at `pixel`, 8 or 16 bits wide.
unsigned SampleAt(const uint8_t* pixel, int k, bool wide)
{
    if (!wide) return pixel[k];
    uint16_t value;
    // Copied rather than cast, so the address needs no alignment; the two bytes are taken in the
    // machine's own order.
    memcpy(&value, pixel + 2 * k, sizeof value);
    return value;
}

// A table costs a power per entry; it pays for itself as soon as a picture
// has more pixels than the table has entries, which every picture worth
// resampling has.
float* MakeCurve(int entries, double denominator)
{
    float* curve = static_cast<float*>(malloc(sizeof(float) * entries));
    if (curve)
        for (int v = 0; v < entries; ++v) curve[v] = LinearFromSrgb(static_cast<float>(v / denominator));
    return curve;
}

// Products run from 0 to 255 × 255 = 65025, and the product itself is the index, hence the one
// extra entry.
const int kInkProducts = 255 * 255 + 1;

// The usual reading of ink without a profile: each colour is what its ink
// and the black leave of white, taken as sRGB.
void LinearFromInk(const LinearRows& rows, const uint8_t* pixel, bool wide, float rgb[3])
{
    unsigned full = wide ? 65535 : 255;
    unsigned noInk[4];
    for (int k = 0; k < 4; ++k) {
        unsigned value = SampleAt(pixel, k, wide);
        noInk[k] = rows.picture->cmykInverted ? value : full - value;
    }
    for (int k = 0; k < 3; ++k) {
        // Unsigned matters: 65535 × 65535 = 4294836225 still fits 32 bits unsigned but not signed.
        // In 8 bits, amounts of 200 and 255 give 51000, and 51000 / 65025 is 200 / 255.
        unsigned product = noInk[k] * noInk[3];
        rgb[k] = wide ? LinearFromSrgb(static_cast<float>(product / (65535.0 * 65535.0))) : rows.inkCurve[product];
    }
}

}  // namespace

void EndLinearRows(LinearRows* rows)
{
    free(rows->curve);
    free(rows->inkCurve);
    free(rows->profiled);
    *rows = LinearRows{rows->picture, nullptr, nullptr, nullptr, nullptr};
}

bool BeginLinearRows(const DecodedPicture& picture, const ProfileConversion* profile, int columns, LinearRows* rows)
{
    *rows = LinearRows{&picture, profile, nullptr, nullptr, nullptr};
    bool wide = picture.bitsPerSample == 16;
    bool ready;
    if (rows->profile) {
        rows->profiled = static_cast<uint16_t*>(malloc(sizeof(uint16_t) * 3 * static_cast<size_t>(columns)));
        ready = rows->profiled != nullptr;
    } else if (picture.layout == kSamplesCmyk) {
        // Wide CMYK is ready without a table, since its products are too many to tabulate;
        // LinearFromInk works out each power instead.
        ready = wide || (rows->inkCurve = MakeCurve(kInkProducts, kInkProducts - 1)) != nullptr;
    } else {
        rows->curve = wide ? MakeCurve(65536, 65535) : MakeCurve(256, 255);
        ready = rows->curve != nullptr;
    }
    if (!ready) EndLinearRows(rows);
    return ready;
}

void ReadLinearRow(const LinearRows& rows, int row, int firstColumn, int columns, float* rgba)
{
    const DecodedPicture& picture = *rows.picture;
    bool wide = picture.bitsPerSample == 16;
    int samples = SamplesPerPixel(picture.layout);
    size_t pixelBytes = static_cast<size_t>(samples) * (wide ? 2 : 1);
    // `firstColumn` counts pixels, not samples.
    const uint8_t* pixel = picture.samples + static_cast<size_t>(row) * picture.rowBytes + firstColumn * pixelBytes;
    float maximum = wide ? 65535.0f : 255.0f;
    bool alpha = HasAlpha(picture.layout);

    // Converts the whole run before the loop moves `pixel`; `columns` must not exceed what
    // BeginLinearRows was given, or `profiled` overflows.
    if (rows.profile) rows.profile->convertRow(rows.profile->transform, pixel, rows.profiled, columns);
    for (int x = 0; x < columns; ++x, pixel += pixelBytes, rgba += 4) {
        float red, green, blue;
        if (rows.profile) {
            red = rows.profiled[3 * x] / 65535.0f;
            green = rows.profiled[3 * x + 1] / 65535.0f;
            blue = rows.profiled[3 * x + 2] / 65535.0f;
        } else if (picture.layout == kSamplesCmyk) {
            float rgb[3];
            LinearFromInk(rows, pixel, wide, rgb);
            red = rgb[0], green = rgb[1], blue = rgb[2];
        } else if (samples <= 2) {
            red = green = blue = rows.curve[SampleAt(pixel, 0, wide)];
        } else {
            red = rows.curve[SampleAt(pixel, 0, wide)];
            green = rows.curve[SampleAt(pixel, 1, wide)];
            blue = rows.curve[SampleAt(pixel, 2, wide)];
        }
        // Alpha is the last sample and already linear, so it skips the curve: 51 of 255 is 0.2.
        float opacity = alpha ? SampleAt(pixel, samples - 1, wide) / maximum : 1.0f;
        rgba[0] = red * opacity;
        rgba[1] = green * opacity;
        rgba[2] = blue * opacity;
        rgba[3] = opacity;
    }
}
