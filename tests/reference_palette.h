// The Palm palette and the nearest-colour search written out literally, as
// the format describes them, to check the conversion's faster versions.
#pragma once

#include <cstdint>

struct ReferenceColour {
    int red, green, blue;
};

inline ReferenceColour ReferencePaletteEntry(int i)
{
    auto s = [](int k) { return 255 - 51 * k; };
    if (i < 216) return {s((i % 108) / 18), s(i % 6), s(3 * (i / 108) + (i % 18) / 6)};
    static const ReferenceColour extras[14] = {
        {34, 34, 34},    {68, 68, 68},    {85, 85, 85},    {119, 119, 119}, {136, 136, 136},
        {170, 170, 170}, {187, 187, 187}, {221, 221, 221}, {238, 238, 238}, {192, 192, 192},
        {128, 0, 0},     {128, 0, 128},   {0, 128, 0},     {0, 128, 128},
    };
    if (i < 230) return extras[i - 216];
    return {0, 0, 0};
}

// Tries every entry in order: an exact colour wins at once, otherwise the
// first of the nearest.
inline int ReferenceNearestIndex(int red, int green, int blue)
{
    static ReferenceColour palette[256];
    static bool filled = false;
    if (!filled) {
        for (int i = 0; i < 256; ++i) palette[i] = ReferencePaletteEntry(i);
        filled = true;
    }
    int best = 768, result = -1;
    for (int j = 0; j < 256; ++j) {
        int d = (red > palette[j].red ? red - palette[j].red : palette[j].red - red) +
                (green > palette[j].green ? green - palette[j].green : palette[j].green - green) +
                (blue > palette[j].blue ? blue - palette[j].blue : palette[j].blue - blue);
        if (d == 0) return j;
        if (d < best) {
            best = d;
            result = j;
        }
    }
    return result;
}
