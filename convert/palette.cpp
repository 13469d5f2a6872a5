#include "palette.h"

namespace {

// The cube level nearest to a component. The levels are 51 apart, an odd
// number, so no component lies exactly between two of them.
int NearestCubeLevel(int component) { return (255 - component + 25) / 51; }

int Distance(int red, int green, int blue, const PaletteColour& colour)
{
    int dr = red - colour.red, dg = green - colour.green, db = blue - colour.blue;
    return (dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db);
}

}  // namespace

// Gives the same answer as trying all 256 entries in order, at a fraction of
// the cost. The distance splits by component, so the nearest cube entry has
// the nearest level in each component, and no other cube entry is as near.
// Entries 216–229 follow it in index order, so they win only when strictly
// nearer. Entries 230–255 repeat the cube's black (215) at higher indices and
// can never be strictly nearer than the best cube entry.
int NearestPaletteIndex(int red, int green, int blue)
{
    int result = CubeIndex(NearestCubeLevel(red), NearestCubeLevel(green), NearestCubeLevel(blue));
    int best = Distance(red, green, blue, PalmSystemPalette[result]);
    for (int j = kCubeSize; j < kFirstUnused && best > 0; ++j) {
        int d = Distance(red, green, blue, PalmSystemPalette[j]);
        if (d < best) {
            best = d;
            result = j;
        }
    }
    return result;
}

void BuildColourMap(const BitmapPaletteEntry sourcePalette[kPaletteSize], uint8_t colourMap[kPaletteSize])
{
    for (int i = 0; i < kPaletteSize; ++i) {
        const BitmapPaletteEntry& entry = sourcePalette[i];
        colourMap[i] = static_cast<uint8_t>(NearestPaletteIndex(entry.red, entry.green, entry.blue));
    }
}
