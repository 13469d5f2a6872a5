/*
 * Decodes a PNG file to packed RGB with libpng's simplified interface; a failure at any step
 * returns with `read` still false.
 */
#include "read_png.h"

#include <png.h>

#include "test_files.h"

ReadPng ReadPngFile(const std::string& path)
{
    ReadPng result;
    Bytes file = ReadFileBytes(path);
    // The header's bit depth and colour type are bytes 24 and 25, after the signature and both
    // sides.
    if (file.size() < 26) return result;
    result.bitDepth = file[24];
    result.colourType = file[25];
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return result;
    image.format = PNG_FORMAT_RGB;
    result.width = image.width;
    result.height = image.height;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    result.read = png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) != 0;
    return result;
}
