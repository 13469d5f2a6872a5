// The Palm OS 8-bit system palette and the search for the nearest colour in it.
#pragma once

#include <array>
#include <cstdint>

struct PaletteColour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

const int kPaletteSize = 256;
const int kCubeSize = 216;      // entries 0–215: the 6 × 6 × 6 colour cube
const int kFirstUnused = 230;   // entries 230–255: unused, black

// Level k of the cube, k = 0 … 5: 255, 204, 153, 102, 51, 0.
constexpr uint8_t CubeLevel(int k) { return static_cast<uint8_t>(255 - 51 * k); }

// Green changes fastest, then blue within each half (the first half holds
// blue levels 0–2, the second 3–5), then red.
constexpr int CubeIndex(int redLevel, int greenLevel, int blueLevel)
{
    return 108 * (blueLevel / 3) + 18 * redLevel + 6 * (blueLevel % 3) + greenLevel;
}

constexpr std::array<PaletteColour, kPaletteSize> BuildPalmSystemPalette()
{
    std::array<PaletteColour, kPaletteSize> palette{};  // 230–255 stay black
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) palette[CubeIndex(r, g, b)] = {CubeLevel(r), CubeLevel(g), CubeLevel(b)};
    const PaletteColour extras[kFirstUnused - kCubeSize] = {
        {34, 34, 34},    {68, 68, 68},    {85, 85, 85},    {119, 119, 119}, {136, 136, 136},
        {170, 170, 170}, {187, 187, 187}, {221, 221, 221}, {238, 238, 238}, {192, 192, 192},
        {128, 0, 0},     {128, 0, 128},   {0, 128, 0},     {0, 128, 128},
    };
    for (int i = kCubeSize; i < kFirstUnused; ++i) palette[i] = extras[i - kCubeSize];
    return palette;
}

// The colour table a Palm device uses for 8-bit bitmaps without one of their own.
inline constexpr std::array<PaletteColour, kPaletteSize> PalmSystemPalette = BuildPalmSystemPalette();

// Index of the palette entry with the smallest sum of absolute component
// differences; among equally near entries, the lowest index.
int NearestPaletteIndex(int red, int green, int blue);

// One source palette entry as a BMP file stores it.
struct BitmapPaletteEntry {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};
static_assert(sizeof(BitmapPaletteEntry) == 4, "a BMP palette entry is four bytes");

// For each of the 256 source indices, the Palm index its colour maps to.
void BuildColourMap(const BitmapPaletteEntry sourcePalette[kPaletteSize], uint8_t colourMap[kPaletteSize]);
