#include "original_picture.h"

#include <cstdlib>
#include <cstring>

#include "fit.h"
#include "linear_colour.h"

namespace {

// Where the sample at stored column x, row y of a picture of `width` ×
// `height` stored samples shows, upright: the inverse of the fit's turns
// (EXIF orientation 1–8, fit.cpp).
void ShownPosition(int orientation, int width, int height, int x, int y, int* shownX, int* shownY)
{
    int right = width - 1, bottom = height - 1;
    switch (orientation) {
    case 2: *shownX = right - x, *shownY = y; break;
    case 3: *shownX = right - x, *shownY = bottom - y; break;
    case 4: *shownX = x, *shownY = bottom - y; break;
    case 5: *shownX = y, *shownY = x; break;
    case 6: *shownX = bottom - y, *shownY = x; break;
    case 7: *shownX = bottom - y, *shownY = right - x; break;
    case 8: *shownX = y, *shownY = right - x; break;
    default: *shownX = x, *shownY = y; break;
    }
}

// LookUpSrgbByte's byte for each light, found in a step or two rather than
// by halving over all 256: linear light from 0 to 1 cut into kSteps equal
// steps, each starting at the byte of its lower edge, so that the search
// walks only over the bytes' edges within one step (at most one: the
// closest two, at the dark end, lie 1/3,300 apart). The halving's eight
// unforeseeable branches a sample were most of the original's time.
const int kSteps = 4096;

struct SrgbBytesBySteps {
    bool made;
    SrgbByteTable table;
    uint8_t first[kSteps];  // the byte of each step's lower edge
};

SrgbBytesBySteps g_srgbBytes;

const SrgbBytesBySteps& SrgbBytes()
{
    if (!g_srgbBytes.made) {
        g_srgbBytes.table = MakeSrgbByteTable();
        for (int step = 0; step < kSteps; ++step)
            g_srgbBytes.first[step] = LookUpSrgbByte(g_srgbBytes.table, static_cast<float>(step) / kSteps);
        g_srgbBytes.made = true;
    }
    return g_srgbBytes;
}

uint8_t SrgbByteOf(const SrgbBytesBySteps& bytes, float linear)
{
    if (!(linear > 0)) return 0;  // and NaN, as LookUpSrgbByte
    int byte = bytes.first[linear >= 1 ? kSteps - 1 : static_cast<int>(linear * kSteps)];
    // Both ways, so that a product rounded up into the next step is no matter.
    while (byte < 255 && linear >= bytes.table.least[byte + 1]) ++byte;
    while (byte > 0 && linear < bytes.table.least[byte]) --byte;
    return static_cast<uint8_t>(byte);
}

// An opaque 8-bit picture without a profile, not shrunk, is its own sRGB:
// each sample's light comes back to the sample (linear_colour.h), so the
// bytes are copied, turned upright, without the trip through light.
bool IsOwnOriginal(const DecodedPicture& picture, const ProfileConversion* profile, int factor)
{
    return factor == 1 && !profile && picture.bitsPerSample == 8 &&
           (picture.layout == kSamplesRgb || picture.layout == kSamplesGrey);
}

void CopyUpright(const DecodedPicture& picture, uint8_t* rgba, int width)
{
    int samples = SamplesPerPixel(picture.layout);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* sample = picture.samples + size_t(y) * picture.rowBytes;
        for (int x = 0; x < picture.width; ++x, sample += samples) {
            int shownX, shownY;
            ShownPosition(picture.orientation, picture.width, picture.height, x, y, &shownX, &shownY);
            uint8_t* pixel = rgba + (size_t(shownY) * size_t(width) + size_t(shownX)) * 4;
            pixel[0] = sample[0];
            pixel[1] = sample[samples == 3 ? 1 : 0];
            pixel[2] = sample[samples == 3 ? 2 : 0];
            pixel[3] = 255;
        }
    }
}

}  // namespace

bool MakeOriginalPicture(const DecodedPicture& picture, const ProfileConversion* profile, int maxSide, uint8_t** rgba,
                         int* width, int* height)
{
    int longer = picture.width > picture.height ? picture.width : picture.height;
    int factor = (longer + maxSide - 1) / maxSide;
    int blocksAcross = (picture.width + factor - 1) / factor, blocksDown = (picture.height + factor - 1) / factor;
    bool transposed = picture.orientation >= 5 && picture.orientation <= 8;
    *width = transposed ? blocksDown : blocksAcross;
    *height = transposed ? blocksAcross : blocksDown;

    *rgba = static_cast<uint8_t*>(malloc(size_t(blocksAcross) * size_t(blocksDown) * 4));
    if (*rgba && IsOwnOriginal(picture, profile, factor)) {
        CopyUpright(picture, *rgba, *width);
        return true;
    }
    float* row = static_cast<float*>(malloc(sizeof(float) * 4 * size_t(picture.width)));
    float* sums = static_cast<float*>(malloc(sizeof(float) * 4 * size_t(blocksAcross)));
    LinearRows linear;
    bool ready = *rgba && row && sums && BeginLinearRows(picture, profile, picture.width, &linear);
    if (ready) {
        const SrgbBytesBySteps& bytes = SrgbBytes();
        for (int blockY = 0; blockY < blocksDown; ++blockY) {
            memset(sums, 0, sizeof(float) * 4 * size_t(blocksAcross));
            int firstRow = blockY * factor, rows = picture.height - firstRow < factor ? picture.height - firstRow : factor;
            for (int y = firstRow; y < firstRow + rows; ++y) {
                ReadLinearRow(linear, y, 0, picture.width, row);
                for (int x = 0; x < picture.width; ++x)
                    for (int c = 0; c < 4; ++c) sums[(x / factor) * 4 + c] += row[4 * x + c];
            }
            for (int blockX = 0; blockX < blocksAcross; ++blockX) {
                int columns = picture.width - blockX * factor < factor ? picture.width - blockX * factor : factor;
                const float* sum = sums + 4 * blockX;
                float opacity = sum[3] / float(columns * rows);
                int shownX, shownY;
                ShownPosition(picture.orientation, blocksAcross, blocksDown, blockX, blockY, &shownX, &shownY);
                uint8_t* pixel = *rgba + (size_t(shownY) * size_t(*width) + size_t(shownX)) * 4;
                // The colours are premultiplied: their mean over the block's
                // alpha is its colour.
                for (int c = 0; c < 3; ++c) pixel[c] = sum[3] > 0 ? SrgbByteOf(bytes, sum[c] / sum[3]) : 0;
                pixel[3] = static_cast<uint8_t>(opacity * 255.0f + 0.5f);
            }
        }
        EndLinearRows(&linear);
    }
    free(row);
    free(sums);
    if (!ready) {
        free(*rgba);
        *rgba = nullptr;
    }
    return ready;
}
