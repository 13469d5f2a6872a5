/*
 * Builds PNG, JPEG, GIF and BMP files in memory for tests, each from a plain description of the
 * picture. Compression is left to libpng, libjpeg and giflib, whose output lands in a byte vector;
 * BMP files are laid out from fields or byte by byte. Where a PNG or JPEG description brings no
 * samples, they come from one formula in the coordinates, so a test can work out the value it
 * expects at a pixel. The header-only builders declare a size independent of pixel data, the JPEG
 * one by patching and cutting a real file. No state is kept between calls, and errors from libpng
 * or giflib become gtest failures.
 */
#include "picture_writers.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <zlib.h>

#include "bitmap_fixture.h"

// Gives a repeatable value in 0..maximum. With maximum 255, channel 0 at (1, 0) is 7 + 11 = 18 and
// channel 1 is 18 + 53 = 71. The callers here pass at most 65535, so maximum + 1 does not wrap to
// zero.
uint32_t PatternSample(int x, int y, int channel, uint32_t maximum)
{
    // The top left pixel has fixed values at every depth: an 8-bit RGB picture starts with 255, 0,
    // 0, and with an alpha channel that pixel has alpha 0.
    if (x == 0 && y == 0) return channel == 0 ? maximum : 0;
    return uint32_t(x * 7 + y * 29 + channel * 53 + 11) % (maximum + 1);
}

// Takes over the profile: it is closed here, so the caller must not use or close it afterwards.
Bytes IccProfileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // With a null buffer lcms only reports the size needed; the second call then fills a buffer of
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

Bytes SrgbProfileBytes() { return IccProfileBytes(cmsCreate_sRGBProfile()); }

int PngChannels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // grey, palette
    }
}

// Samples in row order with channels interleaved, one value per element whatever the bit depth.
// Given samples are returned unchecked, so they must number width * height * channels and fit the
// depth.
std::vector<uint32_t> PngSamples(const PngPicture& picture)
{
    if (!picture.samples.empty()) return picture.samples;
    int channels = PngChannels(picture.colourType);
    // A palette picture is limited by its palette and not by its depth: 5 colours at 4 bits give
    // indices 0..4, where the depth alone would allow 15 and point past the palette. The palette
    // must not be empty here.
    uint32_t maximum = picture.colourType == PNG_COLOR_TYPE_PALETTE ? uint32_t(picture.palette.size() - 1)
                                                                     : (1u << picture.bitDepth) - 1;
    std::vector<uint32_t> samples;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < channels; ++c) samples.push_back(PatternSample(x, y, c, maximum));
    return samples;
}

// PNG rows: samples packed from the high bits below 8 bits, big-endian at 16.
static std::vector<Bytes> PngRows(const PngPicture& picture)
{
    std::vector<uint32_t> samples = PngSamples(picture);
    int perRow = picture.width * PngChannels(picture.colourType);
    // Rows are rounded up to whole bytes and start zeroed, because the packing below ORs bits in.
    // Three 4-bit grey samples take 12 bits, hence 2 bytes.
    std::vector<Bytes> rows(size_t(picture.height), Bytes((size_t(perRow) * picture.bitDepth + 7) / 8, 0));
    for (int y = 0; y < picture.height; ++y) {
        for (int i = 0; i < perRow; ++i) {
            uint32_t value = samples[size_t(y) * perRow + i];
            Bytes& row = rows[y];
            if (picture.bitDepth == 16) {
                row[2 * i] = uint8_t(value >> 8);
                row[2 * i + 1] = uint8_t(value);
            } else {
                int bit = i * picture.bitDepth;
                // At 2 bits, sample 5 starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. At
                // 8 bits the shift is 0. A value too large for the depth would spill into the
                // sample before it.
                row[bit / 8] |= uint8_t(value << (8 - picture.bitDepth - bit % 8));
            }
        }
    }
    return rows;
}

// Write callback for libpng; the io pointer is the vector that WritePng passed to
// png_set_write_fn.
static void AppendPng(png_structp png, png_bytep data, size_t length)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes WritePng(const PngPicture& picture)
{
    std::vector<Bytes> rows = PngRows(picture);
    std::vector<png_bytep> pointers;
    // These pointers go into the vectors in rows, which must stay unchanged until png_write_image
    // has returned.
    for (Bytes& row : rows) pointers.push_back(row.data());
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, which ends in an empty result. The vectors are
    // constructed before this point, so the jump skips no destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the picture";
        return Bytes();
    }
    png_set_write_fn(png, &out, AppendPng, nullptr);
    // A negative level leaves zlib's level at libpng's default.
    if (picture.compressionLevel >= 0) png_set_compression_level(png, picture.compressionLevel);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), picture.bitDepth,
                 picture.colourType, picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!picture.palette.empty()) png_set_PLTE(png, info, picture.palette.data(), int(picture.palette.size()));
    if (!picture.paletteAlpha.empty())
        png_set_tRNS(png, info, picture.paletteAlpha.data(), int(picture.paletteAlpha.size()), nullptr);
    // Grey and RGB pictures mark one colour as transparent, while a palette picture has a list of
    // alpha values by index; the same tRNS chunk holds either form.
    if (picture.hasTransparentColour) png_set_tRNS(png, info, nullptr, 0, &picture.transparentColour);
    if (!picture.iccProfile.empty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, picture.iccProfile.data(),
                     png_uint_32(picture.iccProfile.size()));
    png_write_info(png, info);
    // Takes whole rows for interlaced pictures too, as libpng makes the Adam7 passes itself.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Gives each 8x8 block one flat colour: pixel (9, 3) takes the value of PatternSample(1, 0).
// Without chroma subsampling a flat block has no AC coefficients, so JPEG loses little of it.
// Blocks at the right and lower edges may be cut short.
Bytes BlockPattern(int width, int height, int components)
{
    Bytes samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) samples.push_back(uint8_t(PatternSample(x / 8, y / 8, c, 255)));
    return samples;
}

int JpegComponents(J_COLOR_SPACE input) { return input == JCS_GRAYSCALE ? 1 : input == JCS_CMYK ? 4 : 3; }

Bytes WriteJpeg(const JpegPicture& picture)
{
    // libjpeg's own error handling ends the test program: a fixture it
    // cannot write is a mistake in the test.
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and replaces it as the file grows, so buffer and size are only
    // valid after jpeg_finish_compress.
    jpeg_mem_dest(&encoder, &buffer, &size);

    int components = JpegComponents(picture.input);
    encoder.image_width = JDIMENSION(picture.width);
    encoder.image_height = JDIMENSION(picture.height);
    encoder.input_components = components;
    encoder.in_color_space = picture.input;
    // The defaults depend on in_color_space, so that is set first, and they overwrite other
    // settings, so every choice of the caller follows.
    jpeg_set_defaults(&encoder);
    // This also resets the Adobe marker flag and the sampling factors, so the marker and chroma
    // settings must come after it.
    jpeg_set_colorspace(&encoder, picture.stored);
    if (!picture.adobeMarker) encoder.write_Adobe_marker = FALSE;
    jpeg_set_quality(&encoder, picture.quality, TRUE);
    if (picture.fullChroma)
        for (int c = 0; c < encoder.num_components; ++c) {
            // The YCbCr default samples luma 2x2 against chroma 1x1, halving chroma both ways;
            // equal factors keep it at full resolution.
            encoder.comp_info[c].h_samp_factor = 1;
            encoder.comp_info[c].v_samp_factor = 1;
        }
    if (picture.progressive) jpeg_simple_progression(&encoder);
    // An explicit scan list replaces the one jpeg_simple_progression made. libjpeg keeps the
    // pointer, so picture.scans must outlive the compression.
    if (!picture.scans.empty()) {
        encoder.scan_info = picture.scans.data();
        encoder.num_scans = int(picture.scans.size());
    }
    jpeg_start_compress(&encoder, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline.
    for (const Bytes& marker : picture.app1Markers)
        jpeg_write_marker(&encoder, JPEG_APP0 + 1, marker.data(), unsigned(marker.size()));
    for (const Bytes& marker : picture.app2Markers)
        jpeg_write_marker(&encoder, JPEG_APP0 + 2, marker.data(), unsigned(marker.size()));
    if (!picture.iccProfile.empty())
        jpeg_write_icc_profile(&encoder, picture.iccProfile.data(), unsigned(picture.iccProfile.size()));

    Bytes samples = picture.samples.empty() ? BlockPattern(picture.width, picture.height, components) : picture.samples;
    while (encoder.next_scanline < encoder.image_height) {
        JSAMPROW row = &samples[size_t(encoder.next_scanline) * size_t(picture.width) * size_t(components)];
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    Bytes out(buffer, buffer + size);
    // The memory destination leaves its buffer to the caller; jpeg_destroy_compress does not
    // release it.
    free(buffer);
    return out;
}

// Payload of one APP2 segment of an ICC profile: the signature with its closing zero, 12 bytes,
// then sequence number and count in a byte each, then the data. The numbers are not checked
// against each other, so inconsistent sets can be built too.
Bytes IccChunk(int sequence, int count, const Bytes& data)
{
    Bytes chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(sequence), uint8_t(count)};
    for (uint8_t byte : data) chunk.push_back(byte);
    return chunk;
}

// Inserts further copies of the last scan before the end marker. With a 1002-byte file whose last
// scan starts at 600, the scan has 400 bytes, and times = 3 gives 2202 bytes. Tables written ahead
// of the scan header are not copied. The input must end with FF D9.
Bytes RepeatLastScan(const Bytes& jpeg, int times)
{
    // Entropy-coded data never holds FF DA (a data byte FF is followed by
    // 00), so the last one starts the last scan; FF D9 ends the file.
    size_t lastScan = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
    size_t end = jpeg.size() - 2;
    Bytes repeated(jpeg.begin(), jpeg.begin() + end);
    for (int t = 0; t < times; ++t) repeated.insert(repeated.end(), jpeg.begin() + lastScan, jpeg.begin() + end);
    repeated.insert(repeated.end(), jpeg.begin() + end, jpeg.end());
    return repeated;
}

// Makes an EXIF block holding an orientation entry in the chosen directory. libexif puts the
// "Exif" identifier in front, so the result can serve directly as an APP1 payload. The orientation
// is not limited to the valid 1..8.
Bytes ExifBlock(int orientation, ExifByteOrder order, ExifIfd ifd)
{
    ExifData* exif = exif_data_new();
    exif_data_set_byte_order(exif, order);
    ExifEntry* entry = exif_entry_new();
    // The entry must be in a directory first, since exif_entry_initialize finds the byte order
    // through its parent.
    exif_content_add_entry(exif->ifd[ifd], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, order, ExifShort(orientation));
    // The directory holds its own reference, so this drops only ours; exif_data_unref later
    // releases the entry.
    exif_entry_unref(entry);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &data, &size);
    Bytes block(data, data + size);
    free(data);
    exif_data_unref(exif);
    return block;
}

// Write callback for giflib, which takes any return value other than length as a failed write.
static int AppendGif(GifFileType* gif, const GifByteType* data, int length)
{
    Bytes* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// No colours means a null map, so the file gets no such table. GifMakeMapObject accepts only
// powers of two as the count. The caller frees the map.
static ColorMapObject* ColourMap(const std::vector<GifColorType>& colours)
{
    return colours.empty() ? nullptr : GifMakeMapObject(int(colours.size()), colours.data());
}

// The rows of a frame in the order giflib takes them: for an interlaced
// frame every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd
// from 1.
static std::vector<int> GifRowOrder(int height, bool interlaced)
{
    std::vector<int> order;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    // For height 10 the four passes give 0 8, then 4, then 2 6, then 1 3 5 7 9.
    for (int y = 0; y < height; y += 8) order.push_back(y);
    for (int y = 4; y < height; y += 8) order.push_back(y);
    for (int y = 2; y < height; y += 4) order.push_back(y);
    for (int y = 1; y < height; y += 2) order.push_back(y);
    return order;
}

// The written flag gathers the results: after a first failure the && skips the later writes, while
// the colour maps are still freed and the file is still closed.
Bytes WriteGif(const GifPicture& picture)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = ColourMap(picture.globalColours);
    bool written = EGifPutScreenDesc(gif, picture.screenWidth, picture.screenHeight, 8, 0, global) == GIF_OK;
    // giflib copied the map into its own structures, so ours can go at once.
    GifFreeMapObject(global);
    for (const GifFrame& frame : picture.frames) {
        // The graphics control extension applies to the image that follows, so it must precede the
        // image descriptor.
        if (frame.transparentIndex != NO_TRANSPARENT_COLOR) {
            GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, frame.transparentIndex};
            GifByteType extension[4];
            size_t length = EGifGCBToExtension(&control, extension);
            written = written && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
        }
        ColorMapObject* local = ColourMap(frame.localColours);
        written = written && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                                              local) == GIF_OK;
        GifFreeMapObject(local);
        // EGifPutLine takes a pointer to writable pixels, hence a copy of the constant frame's
        // indices.
        std::vector<uint8_t> indices = frame.indices;
        for (int y : GifRowOrder(frame.height, frame.interlaced))
            written = written && EGifPutLine(gif, &indices[size_t(y) * frame.width], frame.width) == GIF_OK;
    }
    // The close stands on the left of && so that it runs even after a failed write; it also
    // releases gif.
    written = EGifCloseFile(gif, &error) == GIF_OK && written;
    if (!written) ADD_FAILURE() << "giflib could not write the picture";
    return out;
}

// One frame as large as the screen, with every pixel at index 1, the red entry of a two-colour
// global map.
GifPicture RedGif(int width, int height)
{
    GifPicture gif;
    gif.screenWidth = width;
    gif.screenHeight = height;
    gif.globalColours = {GifColorType{0, 0, 0}, GifColorType{255, 0, 0}};
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.indices.assign(size_t(width) * size_t(height), 1);
    gif.frames = {frame};
    return gif;
}

Bytes WriteBmp(const BmpPicture& picture)
{
    BitmapFields fields;
    fields.width = picture.width;
    fields.height = picture.height;
    fields.bitCount = picture.bitsPerPixel;
    fields.compression = picture.compression;
    fields.infoHeaderSize = picture.infoHeaderSize;
    fields.coloursUsed = picture.coloursUsed;
    fields.palette = picture.palette;
    fields.pixelData = picture.pixelData;
    fields.pixelDataOffset = picture.pixelDataOffset;
    // Headers of 108 bytes or more have mask fields of their own; with shorter ones the masks
    // follow the header.
    bool masksInHeader = picture.infoHeaderSize >= 108;
    if (picture.writeMasks && !masksInHeader) {  // the three masks stand where a palette would
        // The picture's palette is dropped here, and only three masks are written, without alpha.
        // A mask of 0x00FF0000 becomes the bytes 00 00 FF 00.
        fields.palette.clear();
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 4; ++i) fields.palette.push_back(uint8_t(picture.masks[c] >> (8 * i)));
    }
    Bytes file = BuildBitmap(fields);
    // The masks start 40 bytes into the info header, after the 14-byte file header: 14 + 40 = 54.
    // Here the fourth, alpha, is written too. This patches the finished file, so it must follow
    // BuildBitmap.
    if (picture.writeMasks && masksInHeader)
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 4; ++i) file[54 + 4 * c + i] = uint8_t(picture.masks[c] >> (8 * i));
    return file;
}

// Packs values, given from the top row down, into BMP rows. Bottom-up files store the last row
// first, so y = 0 lands at the end of the buffer.
Bytes BmpRows(int width, int height, int bitsPerPixel, bool topDown, const std::vector<uint32_t>& values)
{
    // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes.
    size_t rowBytes = (size_t(width) * bitsPerPixel + 31) / 32 * 4;
    Bytes rows(rowBytes * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &rows[rowBytes * size_t(topDown ? y : height - 1 - y)];
        for (int x = 0; x < width; ++x) {
            uint32_t value = values[size_t(y) * width + x];
            if (bitsPerPixel < 8) {
                int bit = x * bitsPerPixel;
                row[bit / 8] |= uint8_t(value << (8 - bitsPerPixel - bit % 8));
            } else {
                // Low byte first: at 24 bits the value 0x112233 is stored as 33 22 11, so blue
                // belongs in the low byte.
                for (int i = 0; i < bitsPerPixel / 8; ++i) row[x * bitsPerPixel / 8 + i] = uint8_t(value >> (8 * i));
            }
        }
    }
    return rows;
}

// Headers that declare a size with nothing behind them.
static void PutBig16(Bytes* file, size_t at, uint32_t value)
{
    (*file)[at] = uint8_t(value >> 8);
    (*file)[at + 1] = uint8_t(value);
}

static void PutBig32(Bytes* file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) (*file)[at + i] = uint8_t(value >> (24 - 8 * i));
}

static void PutLittle16(Bytes* file, size_t at, uint32_t value)
{
    (*file)[at] = uint8_t(value);
    (*file)[at + 1] = uint8_t(value >> 8);
}

static void PutLittle32(Bytes* file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) (*file)[at + i] = uint8_t(value >> (8 * i));
}

Bytes PngHeaderOnly(uint32_t width, uint32_t height)
{
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Signature, chunk length and type, 13 bytes of IHDR data and the CRC make 33 bytes. The added
    // zeros also serve as compression method, filter method and no interlacing.
    file.resize(8 + 8 + 13 + 4);
    PutBig32(&file, 16, width);
    PutBig32(&file, 20, height);
    file[24] = 8;  // bit depth
    file[25] = 2;  // RGB
    // The CRC covers the chunk type and data, 4 + 13 = 17 bytes from offset 12, so it must be
    // computed after the fields are set.
    PutBig32(&file, 29, uint32_t(crc32(0, &file[12], 17)));
    return file;
}

// Finds the first such byte pair after the two-byte start marker. It compares bytes without
// stepping over segments, so no earlier payload may hold the same pair.
static size_t FindMarker(const Bytes& file, uint8_t marker)
{
    for (size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == marker) return i;
    ADD_FAILURE() << "no marker " << int(marker);
    return 0;
}

// Keeps the tables and headers of a real small JPEG but declares another size. Only the low 16
// bits of width and height are stored.
Bytes JpegHeaderOnly(const JpegPicture& picture, uint32_t width, uint32_t height)
{
    Bytes file = WriteJpeg(picture);
    size_t frame = FindMarker(file, picture.progressive ? 0xC2 : 0xC0);
    // After the marker (2 bytes), length (2) and precision (1) comes the height at 5, then the
    // width at 7.
    PutBig16(&file, frame + 5, height);
    PutBig16(&file, frame + 7, width);
    size_t scan = FindMarker(file, 0xDA);
    // Cuts the file right after the scan header, before the entropy-coded data. The length counts
    // its own two bytes but not the marker: for three components it is 12, so 14 bytes stay from
    // the marker on.
    file.resize(scan + 2 + (size_t(file[scan + 2]) << 8 | file[scan + 3]));
    return file;
}

// A 13-byte header and screen descriptor, then a 10-byte image descriptor, 23 bytes in all. The
// flag bytes stay zero, so no colour table is declared.
Bytes GifHeaderOnly(uint32_t screenWidth, uint32_t screenHeight, uint32_t frameWidth, uint32_t frameHeight)
{
    Bytes file = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLittle16(&file, 6, screenWidth);
    PutLittle16(&file, 8, screenHeight);
    PutLittle16(&file, 18, frameWidth);
    PutLittle16(&file, 20, frameHeight);
    return file;
}

// Sets only the size and leaves the other fields at BmpPicture's defaults. The size is signed, as
// a negative height means top-down rows in a BMP.
Bytes BmpHeaderOnly(int32_t width, int32_t height)
{
    BmpPicture picture;
    picture.width = width;
    picture.height = height;
    return WriteBmp(picture);
}

// Writes the old bitmap form with a 12-byte header, whose width and height have 16 bits each.
// Palette and rows are copied as given, so the caller supplies three-byte colours and padded rows.
Bytes WriteOs2Bmp(int width, int height, int bitsPerPixel, const Bytes& palette, const Bytes& rows, int64_t pixelOffset)
{
    const size_t kHeaders = 14 + 12;
    Bytes file(kHeaders + palette.size() + rows.size());
    file[0] = 'B';
    file[1] = 'M';
    // A negative pixelOffset asks for the true one: with a 6-byte palette, 26 + 6 = 32. Any other
    // value is only declared; the rows still follow the palette directly.
    uint32_t offset = pixelOffset < 0 ? uint32_t(kHeaders + palette.size()) : uint32_t(pixelOffset);
    PutLittle32(&file, 2, uint32_t(file.size()));    // bfSize
    PutLittle32(&file, 10, offset);                  // bfOffBits
    PutLittle32(&file, 14, 12);                      // bcSize
    PutLittle16(&file, 18, uint32_t(width));         // bcWidth
    PutLittle16(&file, 20, uint32_t(height));        // bcHeight
    PutLittle16(&file, 22, 1);                       // bcPlanes
    PutLittle16(&file, 24, uint32_t(bitsPerPixel));  // bcBitCount
    std::copy(palette.begin(), palette.end(), file.begin() + long(kHeaders));
    std::copy(rows.begin(), rows.end(), file.begin() + long(kHeaders + palette.size()));
    return file;
}
