// Conversion of one dropped bitmap file into a Palm bitmap database beside it.
#pragma once

#include <cstdint>

#include "bmp_format.h"
#include "file_io.h"
#include "palette.h"
#include "palm_format.h"

const int kPathBufferSize = 260;  // a dropped path: at most 259 bytes and the NUL
const int kMaxPathLength = kPathBufferSize - 1;

// Checks the file at `droppedPath` (code page 932 on Windows, UTF-8 on POSIX),
// writes "<stem>.pdb" beside it when it is a 160 × 160 bitmap with 8 bits per
// pixel, and reports the outcome: one line through AppendLog, or, when memory
// runs out, an alert through ShowAlert and no line.
void ConvertBitmapFile(const char* droppedPath);

// Turns the pixel buffer's source palette indices, top row first, into Palm
// palette indices. False when it ran out of memory: the conversion then stops
// with the memory alert and writes nothing.
typedef bool (*MapColoursFunction)(const BitmapPaletteEntry sourcePalette[kPaletteSize], uint8_t pixels[kPixelBytes]);

// The nearest colour of each source palette entry (NearestPaletteIndex).
bool MapToPalmColours(const BitmapPaletteEntry sourcePalette[kPaletteSize], uint8_t pixels[kPixelBytes]);

// ConvertBitmapFile with another mapping of the colours: the same checks,
// reading, database and lines; true when the database was written.
// ConvertBitmapFile passes MapToPalmColours.
bool ConvertBitmapFileWith(const char* droppedPath, MapColoursFunction mapColours);

// The same from an input already open: `headers` holds its first
// kBmpHeadersSize bytes as ReadBytes gave them into zeros, and the file stands
// after them. Checks them, reads the palette and the pixels, closes `input`,
// and writes the database to `outputPath` under `name`; the lines name
// `droppedPath`. True when the database was written.
bool ConvertOpenBitmap(FileHandle input, const uint8_t headers[kBmpHeadersSize], const char* droppedPath,
                       const char* outputPath, const DatabaseName& name, MapColoursFunction mapColours);

// Supplied by the front end, the only ways out of the conversion.
// AppendLog takes one code page 932 line, ending in CR LF, for the log.
void AppendLog(const char* text);
// ShowAlert shows a modal message with the given MB_* style and returns when
// the user has closed it.
void ShowAlert(const char* text, unsigned style);

const unsigned kAlertTopmost = 0x00040000;  // MB_TOPMOST
