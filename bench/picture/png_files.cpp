/*
 * Moves RGB pictures between PNG files and memory through libpng. Each public function starts with
 * an all-null PngFile, lets ReadRgb16 or WriteRgb do the libpng work, and then calls ClosePng
 * whether that succeeded or not. The two workers can therefore return false at any step and leave
 * the release of whatever they had opened to their caller.
 */
#include "png_files.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace {

// What the libpng calls below share; plain data, so that libpng's longjmp
// on an error skips no destructor.
struct PngFile {
    FILE* file;
    png_structp png;
    png_infop info;
    uint8_t* pixels;
};

// `reading` must match the kind of png_struct that was created, since libpng destroys the two
// kinds by different calls. Members still null are skipped, so a half-built PngFile can be passed.
void ClosePng(PngFile* f, bool reading)
{
    if (f->png != nullptr) {
        if (reading)
            png_destroy_read_struct(&f->png, &f->info, nullptr);
        else
            png_destroy_write_struct(&f->png, &f->info);
    }
    if (f->file != nullptr) std::fclose(f->file);
    std::free(f->pixels);
}

// Reads into f->pixels as 16-bit RGB, big-endian as libpng leaves it.
bool ReadRgb16(const char* path, PngFile* f, int* width, int* height)
{
    f->file = std::fopen(path, "rb");
    if (f->file == nullptr) return false;
    f->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (f->png == nullptr) return false;
    f->info = png_create_info_struct(f->png);
    if (f->info == nullptr) return false;
    // With no error handler given, a libpng error in the calls below jumps back here, setjmp
    // returns nonzero and the read fails. It has to stand before the first of them.
    if (setjmp(png_jmpbuf(f->png))) return false;
    png_init_io(f->png, f->file);
    png_read_info(f->png, f->info);
    png_set_expand(f->png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_expand_16(f->png);
    png_set_gray_to_rgb(f->png);
    png_set_strip_alpha(f->png);
    // Applies the conversions asked for above to `info`; without it png_get_rowbytes would give
    // the row size as stored in the file.
    png_read_update_info(f->png, f->info);
    *width = static_cast<int>(png_get_image_width(f->png, f->info));
    *height = static_cast<int>(png_get_image_height(f->png, f->info));
    size_t rowBytes = png_get_rowbytes(f->png, f->info);
    // Three channels of two bytes: a row 160 pixels wide must be 960 bytes, or the indexing in
    // ReadPng would not fit.
    if (rowBytes != static_cast<size_t>(*width) * 6) return false;
    f->pixels = static_cast<uint8_t*>(std::malloc(rowBytes * *height));
    if (f->pixels == nullptr) return false;
    for (int y = 0; y < *height; ++y) png_read_row(f->png, f->pixels + rowBytes * y, nullptr);
    png_read_end(f->png, nullptr);
    return true;
}

bool WriteRgb(const char* path, PngFile* f, int width, int height, int bitDepth, const uint8_t* bigEndianRows)
{
    f->file = std::fopen(path, "wb");
    if (f->file == nullptr) return false;
    f->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (f->png == nullptr) return false;
    f->info = png_create_info_struct(f->png);
    if (f->info == nullptr) return false;
    if (setjmp(png_jmpbuf(f->png))) return false;
    png_init_io(f->png, f->file);
    png_set_IHDR(f->png, f->info, width, height, bitDepth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(f->png, f->info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(f->png, f->info);
    size_t rowBytes = static_cast<size_t>(width) * 3 * (bitDepth / 8);
    for (int y = 0; y < height; ++y) png_write_row(f->png, bigEndianRows + rowBytes * y);
    png_write_end(f->png, nullptr);
    // Flushed while the result can still change, so that a full disk counts as a failure.
    return std::fflush(f->file) == 0 && !std::ferror(f->file);
}

}  // namespace

bool ReadPng(const char* path, SrgbPicture* picture)
{
    PngFile f{nullptr, nullptr, nullptr, nullptr};
    int width = 0, height = 0;
    bool read = ReadRgb16(path, &f, &width, &height);
    if (read) {
        picture->width = width;
        picture->height = height;
        picture->samples.resize(static_cast<size_t>(width) * height * 3);
        // An 8-bit 128 was widened to the bytes 128, 128, so it gives 32896 / 65535, exactly 128 /
        // 255.
        for (size_t i = 0; i < picture->samples.size(); ++i)
            picture->samples[i] = (f.pixels[2 * i] << 8 | f.pixels[2 * i + 1]) / 65535.0;
    } else {
        std::fprintf(stderr, "cannot read the PNG file %s\n", path);
    }
    ClosePng(&f, true);
    return read;
}

bool WritePng8(const char* path, int width, int height, const uint8_t* rgb)
{
    PngFile f{nullptr, nullptr, nullptr, nullptr};
    bool written = WriteRgb(path, &f, width, height, 8, rgb);
    ClosePng(&f, false);
    if (!written) std::fprintf(stderr, "cannot write the PNG file %s\n", path);
    return written;
}

bool WritePng16(const char* path, int width, int height, const uint16_t* rgb)
{
    PngFile f{nullptr, nullptr, nullptr, nullptr};
    size_t count = static_cast<size_t>(width) * height * 3;
    // Held in f.pixels so that ClosePng frees it; WritePng8 leaves that null because its rows
    // belong to the caller.
    f.pixels = static_cast<uint8_t*>(std::malloc(count * 2));
    bool written = f.pixels != nullptr;
    if (written) {
        for (size_t i = 0; i < count; ++i) {
            // High byte first, as PNG stores it, whatever the machine's own order: 0x1234 becomes
            // 0x12, 0x34.
            f.pixels[2 * i] = static_cast<uint8_t>(rgb[i] >> 8);
            f.pixels[2 * i + 1] = static_cast<uint8_t>(rgb[i]);
        }
        written = WriteRgb(path, &f, width, height, 16, f.pixels);
    }
    ClosePng(&f, false);
    if (!written) std::fprintf(stderr, "cannot write the PNG file %s\n", path);
    return written;
}
