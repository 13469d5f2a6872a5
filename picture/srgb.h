// The sRGB transfer function (IEC 61966-2-1), between the encoded values that
// files and the Palm palette hold and linear light.
#pragma once

#include <cmath>

// Encoded 0 … 1 to linear 0 … 1.
inline float LinearFromSrgb(float encoded)
{
    return encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
}

// Linear 0 … 1 to encoded 0 … 1.
inline float SrgbFromLinear(float linear)
{
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}
