#include "convert.h"

#include <cstdlib>
#include <cstring>

#include "bmp_format.h"
#include "byte_order.h"
#include "database_file.h"
#include "file_io.h"
#include "file_name.h"
#include "outcome_log.h"
#include "outcome_texts.h"
#include "palette.h"
#include "palm_format.h"
#include "rle8.h"

namespace {

// The last four bytes, A–Z lowered, must be ".bmp".
bool HasBitmapExtension(const char* path, int pathLength)
{
    if (pathLength < 4) return false;
    char extension[4];
    memcpy(extension, path + pathLength - 4, 4);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return memcmp(extension, ".bmp", 4) == 0;
}

struct BitmapInput {
    uint32_t pixelDataOffset;  // bfOffBits
    uint32_t infoHeaderSize;   // biSize
    int32_t width;             // biWidth
    int32_t height;            // biHeight
    uint16_t bitCount;         // biBitCount
    uint32_t compression;      // biCompression
    int32_t coloursUsed;       // biClrUsed
};

// Takes the fields of the file and information headers, which a short file
// supplies only in part (ReadBytes into zeros), so that it fails its checks
// the same way every time, and returns the line of the first check that
// fails, or null.
const char* CheckHeaders(const uint8_t headers[kBmpHeadersSize], BitmapInput* bitmap)
{
    bitmap->pixelDataOffset = GetLittle32(headers + kBfOffBits);
    bitmap->infoHeaderSize = GetLittle32(headers + kBiSize);
    bitmap->width = static_cast<int32_t>(GetLittle32(headers + kBiWidth));
    bitmap->height = static_cast<int32_t>(GetLittle32(headers + kBiHeight));
    bitmap->bitCount = GetLittle16(headers + kBiBitCount);
    bitmap->compression = GetLittle32(headers + kBiCompression);
    bitmap->coloursUsed = static_cast<int32_t>(GetLittle32(headers + kBiClrUsed));

    if (headers[kBfType] != 'B' || headers[kBfType + 1] != 'M') return kLineNotABitmap;
    // A top-down bitmap (negative height) fails here too.
    if (bitmap->width != kBitmapWidth || bitmap->height != kBitmapHeight) return kLineBadSize;
    if (bitmap->bitCount != kBitsPerPixel) return kLineBadColourCount;
    return nullptr;
}

// Entries that the file does not store, or that it ends before, are black.
void ReadSourcePalette(FileHandle input, const BitmapInput& bitmap, BitmapPaletteEntry palette[kPaletteSize])
{
    memset(palette, 0, kPaletteSize * sizeof palette[0]);
    int32_t count = bitmap.coloursUsed == 0 ? kPaletteSize : bitmap.coloursUsed;
    if (count <= 0) return;
    if (count > kPaletteSize) count = kPaletteSize;

    // The palette follows the information header, which current editors
    // write with 108 or 124 bytes rather than 40.
    uint64_t offset = bitmap.infoHeaderSize >= kBmpInfoHeaderSize
                          ? kBmpFileHeaderSize + static_cast<uint64_t>(bitmap.infoHeaderSize)
                          : kBmpHeadersSize;
    if (offset != kBmpHeadersSize && !SeekTo(input, offset)) return;
    ReadBytes(input, palette, static_cast<uint32_t>(count) * sizeof palette[0]);
}

// Pixel bytes that the file does not supply stay 0. Only the 8-bit
// run-length encoding is decoded; other compression values are read as rows.
void ReadPixels(FileHandle input, const BitmapInput& bitmap, uint8_t* pixels)
{
    if (!SeekTo(input, bitmap.pixelDataOffset)) return;
    if (bitmap.compression == kBiRle8)
        DecodeRle8(input, pixels);
    else
        ReadBytes(input, pixels, kPixelBytes);
}

// BMP rows are stored bottom row first, Palm rows top row first.
void TurnRowsTopFirst(uint8_t* pixels, uint8_t* rowBuffer)
{
    for (int i = 0, j = kBitmapHeight - 1; i < j; ++i, --j) {
        uint8_t* top = pixels + i * kRowBytes;
        uint8_t* bottom = pixels + j * kRowBytes;
        memcpy(rowBuffer, top, kRowBytes);
        memcpy(top, bottom, kRowBytes);
        memcpy(bottom, rowBuffer, kRowBytes);
    }
}

// The nearest Palm colour is worked out once per source palette entry, not
// once per pixel. The pixels are mapped eight at a time and stored with one
// write: a byte stored right behind the loads of the next pixels makes the
// processor order each store against those loads, which made the loop two to
// three times slower, as long as reading and writing the whole file.
const int kPixelsPerStep = 8;
static_assert(kPixelBytes % kPixelsPerStep == 0, "the pixels come in whole steps");

}  // namespace

bool MapToPalmColours(const BitmapPaletteEntry sourcePalette[kPaletteSize], uint8_t pixels[kPixelBytes])
{
    uint8_t colourMap[kPaletteSize];
    BuildColourMap(sourcePalette, colourMap);
    for (int i = 0; i < kPixelBytes; i += kPixelsPerStep) {
        uint8_t mapped[kPixelsPerStep];
        for (int k = 0; k < kPixelsPerStep; ++k) mapped[k] = colourMap[pixels[i + k]];
        memcpy(pixels + i, mapped, kPixelsPerStep);
    }
    return true;
}

void ConvertBitmapFile(const char* droppedPath) { ConvertBitmapFileWith(droppedPath, MapToPalmColours); }

bool ConvertBitmapFileWith(const char* droppedPath, MapColoursFunction mapColours)
{
    int pathLength = static_cast<int>(strlen(droppedPath));
    if (!HasBitmapExtension(droppedPath, pathLength)) {
        LogOutcome(kLineNotABitmap, droppedPath);
        return false;
    }
    int extensionStart = pathLength - 4;
    int nameStart = LocateFileName(droppedPath, extensionStart);
    if (nameStart < 0) {
        LogOutcome(kLineOddFileName, droppedPath);
        return false;
    }
    // A longer path reaches no file through the platform's 260-byte path
    // buffers, so it cannot be opened. It is refused after the checks of its
    // name, and never copied.
    if (pathLength > kMaxPathLength) {
        LogOutcome(kLineCannotOpen, droppedPath);
        return false;
    }
    DatabaseName name;
    DatabaseNameFromStem(droppedPath + nameStart, extensionStart - nameStart, &name);
    char outputPath[kPathBufferSize];
    memcpy(outputPath, droppedPath, pathLength + 1);
    memcpy(outputPath + extensionStart, ".pdb", 4);

    FileHandle input = OpenForReading(droppedPath);
    if (input == kNoFile) {
        LogOutcome(kLineCannotOpen, droppedPath);
        return false;
    }
    uint8_t headers[kBmpHeadersSize] = {};
    ReadBytes(input, headers, sizeof headers);
    return ConvertOpenBitmap(input, headers, droppedPath, outputPath, name, mapColours);
}

bool ConvertOpenBitmap(FileHandle input, const uint8_t headers[kBmpHeadersSize], const char* droppedPath,
                       const char* outputPath, const DatabaseName& name, MapColoursFunction mapColours)
{
    BitmapInput bitmap;
    if (const char* failure = CheckHeaders(headers, &bitmap)) {
        CloseFile(input);
        LogOutcome(failure, droppedPath);
        return false;
    }
    BitmapPaletteEntry sourcePalette[kPaletteSize];
    ReadSourcePalette(input, bitmap, sourcePalette);

    uint8_t* pixels = static_cast<uint8_t*>(calloc(kPixelBytes, 1));
    uint8_t* rowBuffer = pixels ? static_cast<uint8_t*>(calloc(kRowBytes, 1)) : nullptr;
    if (!rowBuffer) {
        free(pixels);
        ShowAlert(kAlertOutOfMemory, kAlertTopmost);
        CloseFile(input);
        return false;
    }

    ReadPixels(input, bitmap, pixels);
    TurnRowsTopFirst(pixels, rowBuffer);
    free(rowBuffer);
    CloseFile(input);

    if (!mapColours(sourcePalette, pixels)) {
        free(pixels);
        ShowAlert(kAlertOutOfMemory, kAlertTopmost);
        return false;
    }
    bool written = WriteBitmapDatabase(outputPath, name, pixels);

    // The pixel buffer is freed after the line: a front end that allocates
    // for its first line (the command-line tool's output buffer) would
    // otherwise carve that out of the freed buffer, and the next file would
    // need a new one, so a run of many files would peak higher than one file.
    LogOutcome(written ? kLineDone : kLineCannotCreate, written ? droppedPath : outputPath);
    free(pixels);
    return written;
}
