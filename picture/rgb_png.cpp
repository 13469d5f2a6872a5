/*
 * Encodes RGB rows as a PNG in a growing memory buffer. libpng hands its output piece by piece to
 * AppendBytes, which finds the caller's PngBytes through the writer's io pointer. A failure in
 * either lands in the setjmp branch of EncodeRgbPng, which frees everything; on success the buffer
 * passes to the caller.
 */
#include "rgb_png.h"

#include <cstdlib>
#include <cstring>
#include <png.h>

namespace {

void AppendBytes(png_structp writer, png_bytep data, size_t length)
{
    PngBytes* png = static_cast<PngBytes*>(png_get_io_ptr(writer));
    size_t needed = png->size + length;
    if (needed > png->capacity) {
        // Doubling keeps reallocations few, and a larger piece gets just what it needs: from
        // capacity 100 with 90 used, 20 more bytes give 200, while 300 more give 390.
        size_t capacity = png->capacity * 2 > needed ? png->capacity * 2 : needed;
        uint8_t* grown = static_cast<uint8_t*>(realloc(png->bytes, capacity));
        // png_error does not return. The old block is still in png->bytes, so the jump's branch
        // can free it.
        if (!grown) png_error(writer, "out of memory");
        png->bytes = grown;
        png->capacity = capacity;
    }
    memcpy(png->bytes + png->size, data, length);
    png->size = needed;
}

// Given a null flush function, libpng would fall back on its own, which treats the io pointer as a
// FILE.
void NoFlush(png_structp) {}

}  // namespace

bool EncodeRgbPng(const uint8_t* rgb, int width, int height, PngBytes* png)
{
    *png = PngBytes{nullptr, 0, 0};
    // libpng reports its errors, running out of memory among them, by a long
    // jump back here; nothing that changes after setjmp is used after it.
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    if (!info) {
        png_destroy_write_struct(&writer, nullptr);
        return false;
    }
    // This must come before the calls below, as any of them may jump here.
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
