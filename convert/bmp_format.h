// The parts of a Windows BMP file that the conversion reads.
#pragma once

#include <cstdint>

const int kBmpFileHeaderSize = 14;
const int kBmpInfoHeaderSize = 40;  // the smallest information header with these fields
const int kBmpHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;

// Offsets from the start of the file.
const int kBfType = 0;          // 2 bytes, "BM"
const int kBfOffBits = 10;      // 4 bytes, absolute offset of the pixel data
const int kBiSize = 14;         // 4 bytes, size of the information header
const int kBiWidth = 18;        // 4 bytes, signed
const int kBiHeight = 22;       // 4 bytes, signed; negative for top-down rows
const int kBiBitCount = 28;     // 2 bytes
const int kBiCompression = 30;  // 4 bytes
const int kBiClrUsed = 46;      // 4 bytes, palette entries stored; 0 means all

const uint32_t kBiRle8 = 1;     // biCompression of an 8-bit run-length stream
