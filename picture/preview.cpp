#include "preview.h"

#include <cstdlib>

#include "file_io.h"
#include "palette.h"
#include "palm_format.h"
#include "rgb_png.h"

namespace {

// The whole database, or false when the file is not one of ours in size.
bool ReadDatabase(const char* databasePath, uint8_t database[kPalmFileSize])
{
    FileHandle file = OpenForReading(databasePath);
    if (file == kNoFile) return false;
    uint8_t extra;
    bool whole = ReadBytes(file, database, kPalmFileSize) == kPalmFileSize && ReadBytes(file, &extra, 1) == 0;
    CloseFile(file);
    return whole;
}

bool WriteWhole(const char* path, const PngBytes& png)
{
    FileHandle file = CreateForWriting(path);
    if (file == kNoFile) return false;
    bool written = WriteBytes(file, png.bytes, static_cast<uint32_t>(png.size));
    if (CloseFile(file) && written) return true;
    RemoveFile(path);
    return false;
}

}  // namespace

bool WritePreview(const char* databasePath, const char* previewPath)
{
    uint8_t* database = static_cast<uint8_t*>(malloc(kPalmFileSize));
    uint8_t* rgb = static_cast<uint8_t*>(malloc(kPixelBytes * 3));
    bool made = false;
    PngBytes png = {nullptr, 0, 0};
    if (database && rgb && ReadDatabase(databasePath, database)) {
        const uint8_t* pixels = database + kPixelsOffset;
        for (int i = 0; i < kPixelBytes; ++i) {
            const PaletteColour& colour = PalmSystemPalette[pixels[i]];
            rgb[3 * i] = colour.red;
            rgb[3 * i + 1] = colour.green;
            rgb[3 * i + 2] = colour.blue;
        }
        made = EncodeRgbPng(rgb, kBitmapWidth, kBitmapHeight, &png);
    }
    free(database);
    free(rgb);
    bool written = made && WriteWhole(previewPath, png);
    free(png.bytes);
    return written;
}
