// Linear light back to the byte that files and the Palm palette hold.
#pragma once

#include <cmath>
#include <cstdint>

#include "srgb.h"

// The nearest byte to the encoded value, so that every byte taken to linear
// light by LinearFromSrgb(byte / 255) comes back as itself. Light beyond
// 0 … 1 (a filter's overshoot) is the nearest end.
inline uint8_t SrgbByteFromLinear(float linear)
{
    float encoded = SrgbFromLinear(linear < 0 ? 0 : linear > 1 ? 1 : linear);
    return static_cast<uint8_t>(std::lround(encoded * 255.0f));
}
