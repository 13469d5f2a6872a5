// The benchmark's input files: 160 × 160 bitmaps with 8 bits per pixel and
// random palettes, in the variants people drop, and broken ones that fail
// each of the conversion's checks. Everything is drawn from one seed, so the
// same seed gives the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

enum BenchBitmapKind {
    kBenchPlain,           // 40-byte information header, 256 colours, uncompressed
    kBenchLongHeader,      // 124-byte information header, as current editors write
    kBenchRunLength,       // 8-bit run-length stream
    kBenchSixteenColours,  // biClrUsed = 16
    kBenchNotBm,           // starts with "XX": not a bitmap
    kBenchBadSize,         // 160 × 161
    kBenchBadColourCount,  // 24 bits per pixel
};

// Large enough for every kind.
const size_t kBenchBitmapCapacity = 32 * 1024;

// The next number of a SplitMix64 sequence.
uint64_t NextRandom(uint64_t* state);

// Builds one file of the kind into `file` and returns its length.
size_t BuildBenchBitmap(BenchBitmapKind kind, uint64_t* random, uint8_t file[kBenchBitmapCapacity]);
