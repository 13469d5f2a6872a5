// The picture path's working form of a colour, linear-light sRGB, in which
// pictures are resampled, composited and dithered; and the sRGB transfer
// function (IEC 61966-2-1) between it and the encoded values that files and
// the Palm palette hold.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "palm_format.h"
#include "portable_math.h"

// Each component 0 … 1 in linear light (sRGB primaries, D65 white).
struct LinearColour {
    float red;
    float green;
    float blue;
};

// A fitted picture: kFittedPixels colours, kBitmapWidth to a row, top row
// first, left to right, the same order as the database's pixels.
const int kFittedPixels = kBitmapWidth * kBitmapHeight;
static_assert(kFittedPixels == kPixelBytes, "one palette index per fitted pixel");

// Encoded 0 … 1 to linear 0 … 1: the float nearest to the exact value.
inline float LinearFromSrgb(float encoded)
{
    if (encoded <= 0.04045f) return encoded / 12.92f;
    return static_cast<float>(PortablePow((encoded + 0.055f) / 1.055f, 2.4f));
}

// Linear 0 … 1 to encoded 0 … 1.
inline float SrgbFromLinear(float linear)
{
    if (linear <= 0.0031308f) return linear * 12.92f;
    return 1.055f * static_cast<float>(PortablePow(linear, 1.0f / 2.4f)) - 0.055f;
}

// The nearest byte to the encoded value, so that every byte taken to linear
// light by LinearFromSrgb(byte / 255) comes back as itself. Light beyond
// 0 … 1 (a filter's overshoot) is the nearest end.
inline uint8_t SrgbByteFromLinear(float linear)
{
    float encoded = SrgbFromLinear(linear < 0 ? 0 : linear > 1 ? 1 : linear);
    return static_cast<uint8_t>(std::lround(encoded * 255.0f));
}

// The same bytes for a whole picture, looked up among the least linear value
// of each byte: a few comparisons a pixel rather than a power. The table is
// found by halving over the floats with SrgbByteFromLinear itself, which
// rises with its argument, so that every float gives the very byte it gives
// (some 8,000 powers, against 76,800 for a picture's pixels).
struct SrgbByteTable {
    float least[256];  // least[b]: the smallest float whose byte is b (least[0] unused)
};

inline SrgbByteTable MakeSrgbByteTable()
{
    SrgbByteTable table = {};
    uint32_t one;
    const float kOne = 1.0f;
    std::memcpy(&one, &kOne, sizeof one);
    for (int b = 1; b < 256; ++b) {
        // Non-negative floats are ordered as their bits are.
        uint32_t low = 0, high = one;  // the byte of low is below b, that of high is not
        while (high - low > 1) {
            uint32_t middle = low + (high - low) / 2;
            float value;
            std::memcpy(&value, &middle, sizeof value);
            if (SrgbByteFromLinear(value) >= b)
                high = middle;
            else
                low = middle;
        }
        std::memcpy(&table.least[b], &high, sizeof high);
    }
    return table;
}

inline uint8_t LookUpSrgbByte(const SrgbByteTable& table, float linear)
{
    if (!(linear > 0)) return 0;  // and NaN, which SrgbByteFromLinear gives 0 too
    int byte = 0;
    for (int step = 128; step > 0; step /= 2)
        if (byte + step < 256 && linear >= table.least[byte + step]) byte += step;
    return static_cast<uint8_t>(byte);
}
