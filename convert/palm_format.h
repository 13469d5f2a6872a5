// The Palm OS database that Quorvel writes: a PDB of type "BTMP" holding one
// record, a version 2 BitmapType of 160 × 160 pixels at 8 bits per pixel
// without a colour table of its own.
#pragma once

#include <cstdint>

const int kBitmapWidth = 160;
const int kBitmapHeight = 160;
const int kBitsPerPixel = 8;
const int kRowBytes = ((kBitmapWidth + 3) / 4) * 4;  // a BMP row padded to four bytes; also the Palm row
const int kPixelBytes = kRowBytes * kBitmapHeight;

const int kDatabaseNameSize = 32;

// The 32-byte name field: at most 31 bytes of the file's stem, then zeros.
struct DatabaseName {
    char bytes[kDatabaseNameSize];
};
static_assert(sizeof(DatabaseName) == kDatabaseNameSize, "the name field is 32 bytes");

// Offsets of the parts of the file, in the order they are written.
const int kDatabaseHeaderSize = 78;
const int kRecordEntryOffset = kDatabaseHeaderSize;   // 78: the one record list entry
const int kFirstWriteEnd = 80;                        // header plus the entry's first two bytes
const int kBitmapHeaderOffset = 88;                   // after the entry's rest and a 2-byte gap
const int kBitmapHeaderSize = 16;
const int kPixelsOffset = kBitmapHeaderOffset + kBitmapHeaderSize;  // 104
const int kPalmFileSize = kPixelsOffset + kPixelBytes;              // 25,704

const uint32_t kPalmFixedDate = 0xB96EAAD6;  // 2002-08-01 09:07:34 in seconds since 1904

constexpr uint32_t FourCharCode(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// Fills bytes 0–103 of the file: the database header, the record entry, the
// gap and the bitmap header.
void BuildPalmHeaders(const DatabaseName& name, uint8_t headers[kPixelsOffset]);
