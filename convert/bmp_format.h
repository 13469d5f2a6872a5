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

const uint32_t kBiRgb = 0;        // biCompression of uncompressed rows
const uint32_t kBiRle8 = 1;       // of an 8-bit run-length stream
const uint32_t kBiRle4 = 2;       // of a 4-bit run-length stream
const uint32_t kBiBitfields = 3;  // of 16- or 32-bit pixels whose channels masks give

// The longer information headers, BITMAPV4HEADER and BITMAPV5HEADER, which
// hold the channel masks themselves; a 40-byte header with kBiBitfields is
// followed by the red, green and blue masks, at the same offsets.
const int kBmpV4HeaderSize = 108;
const int kBmpV5HeaderSize = 124;
const int kBiRedMask = 54;    // 4 bytes each
const int kBiGreenMask = 58;
const int kBiBlueMask = 62;
const int kBiAlphaMask = 66;  // V4 and V5 headers only

// OS/2 1.x's information header, BITMAPCOREHEADER: 16-bit fields, rows
// always bottom-up, no compression, and palette entries of three bytes.
const int kBmpCoreHeaderSize = 12;
const int kBcWidth = 18;     // 2 bytes, unsigned
const int kBcHeight = 20;    // 2 bytes, unsigned
const int kBcBitCount = 24;  // 2 bytes
