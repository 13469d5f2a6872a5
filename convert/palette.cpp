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

// The entries after the cube: greys, then two colours without green, then
// two without red.
const int kFirstGrey = kCubeSize;  // 216–225
const int kEndOfGreys = 226;
const int kFirstWithoutGreen = 226;  // 226, 227
const int kFirstWithoutRed = 228;    // 228, 229

constexpr bool AfterCubeIsAsLaidOut()
{
    for (int j = kFirstGrey; j < kEndOfGreys; ++j)
        if (PalmSystemPalette[j].red != PalmSystemPalette[j].green || PalmSystemPalette[j].green != PalmSystemPalette[j].blue) return false;
    return PalmSystemPalette[kFirstWithoutGreen].green == 0 && PalmSystemPalette[kFirstWithoutGreen + 1].green == 0 &&
           PalmSystemPalette[kFirstWithoutRed].red == 0 && PalmSystemPalette[kFirstWithoutRed + 1].red == 0 &&
           kFirstWithoutRed + 2 == kFirstUnused;
}
static_assert(AfterCubeIsAsLaidOut(), "the search below relies on the layout of entries 216–229");

// Takes entry j when it is strictly nearer, as the search in index order does.
void TryEntry(int j, int red, int green, int blue, int* best, int* result)
{
    int d = Distance(red, green, blue, PalmSystemPalette[j]);
    if (d < *best) {
        *best = d;
        *result = j;
    }
}

}  // namespace

// Gives the same answer as trying all 256 entries in order, at a fraction of
// the cost. The distance splits by component, so the nearest cube entry has
// the nearest level in each component, and no other cube entry is as near.
// Entries 216–229 follow it in index order, so they win only when strictly
// nearer; whole groups of them are passed over when a lower bound on their
// distance shows they cannot be. Entries 230–255 repeat the cube's black
// (215) at higher indices and can never be strictly nearer than the best cube
// entry.
int NearestPaletteIndex(int red, int green, int blue)
{
    int result = CubeIndex(NearestCubeLevel(red), NearestCubeLevel(green), NearestCubeLevel(blue));
    int best = Distance(red, green, blue, PalmSystemPalette[result]);

    // A grey is at least as far from a colour as the colour's largest
    // component is from its smallest.
    int largest = red > green ? red : green, smallest = red < green ? red : green;
    if (blue > largest) largest = blue;
    if (blue < smallest) smallest = blue;
    if (largest - smallest < best)
        for (int j = kFirstGrey; j < kEndOfGreys; ++j) TryEntry(j, red, green, blue, &best, &result);

    // An entry without green is at least the colour's green away, one without
    // red at least its red.
    if (green < best)
        for (int j = kFirstWithoutGreen; j < kFirstWithoutGreen + 2; ++j) TryEntry(j, red, green, blue, &best, &result);
    if (red < best)
        for (int j = kFirstWithoutRed; j < kFirstWithoutRed + 2; ++j) TryEntry(j, red, green, blue, &best, &result);
    return result;
}

void BuildColourMap(const BitmapPaletteEntry sourcePalette[kPaletteSize], uint8_t colourMap[kPaletteSize])
{
    for (int i = 0; i < kPaletteSize; ++i) {
        const BitmapPaletteEntry& entry = sourcePalette[i];
        colourMap[i] = static_cast<uint8_t>(NearestPaletteIndex(entry.red, entry.green, entry.blue));
    }
}
