#include "preview.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "file_io.h"
#include "palette.h"
#include "palm_format.h"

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

// ---- The PNG, made in memory with libpng.

struct PngBytes {
    uint8_t* bytes;  // malloc'ed
    size_t size;
    size_t capacity;
};

void AppendBytes(png_structp writer, png_bytep data, size_t length)
{
    PngBytes* png = static_cast<PngBytes*>(png_get_io_ptr(writer));
    size_t needed = png->size + length;
    if (needed > png->capacity) {
        size_t capacity = png->capacity * 2 > needed ? png->capacity * 2 : needed;
        uint8_t* grown = static_cast<uint8_t*>(realloc(png->bytes, capacity));
        if (!grown) png_error(writer, "out of memory");
        png->bytes = grown;
        png->capacity = capacity;
    }
    memcpy(png->bytes + png->size, data, length);
    png->size = needed;
}

void NoFlush(png_structp) {}

// libpng's errors (lack of memory is the only one it can meet here) end the
// writing by a long jump back to EncodeRgbPng; its warnings are of no use to
// a reader of the tool's lines. Its own handlers would print both.
void StopOnError(png_structp writer, png_const_charp) { png_longjmp(writer, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// `rgb` (height rows of width × 3 bytes, top row first) as an 8-bit RGB PNG.
// False, and nothing to free, when memory ran out.
bool EncodeRgbPng(const uint8_t* rgb, int width, int height, PngBytes* png)
{
    *png = PngBytes{nullptr, 0, 0};
    // Nothing that changes after setjmp is used after the jump.
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    if (!info) {
        png_destroy_write_struct(&writer, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        free(png->bytes);
        *png = PngBytes{nullptr, 0, 0};
        return false;
    }
    png_set_write_fn(writer, png, AppendBytes, NoFlush);
    png_set_IHDR(writer, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    for (int y = 0; y < height; ++y) png_write_row(writer, rgb + static_cast<size_t>(y) * width * 3);
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return true;
}

bool WriteWhole(const char* path, const PngBytes& png)
{
    FileHandle file = CreateForWriting(path);
    if (file == kNoFile) return false;
    return FinishOutput(file, path, WriteBytes(file, png.bytes, static_cast<uint32_t>(png.size)));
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
