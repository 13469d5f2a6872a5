// Pictures for the decoders' tests, written in memory by each format's own
// library (libpng, libjpeg, giflib; EXIF blocks by libexif) and, for BMP, by
// the tests' bitmap writer.
#pragma once

#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <libexif/exif-data.h>
#include <png.h>

#include "test_files.h"

// The test pattern: sample `channel` of pixel (x, y), 0 … maximum. Pixel
// (0, 0) is marked, its first sample full and the others 0 (pure red in RGB),
// and neighbours differ along both sides, so that a flip, a mirror or a
// swapped channel shows.
uint32_t PatternSample(int x, int y, int channel, uint32_t maximum);

// The bytes of an ICC profile that Little CMS made, which it then closes.
Bytes IccProfileBytes(cmsHPROFILE profile);
Bytes SrgbProfileBytes();

struct PngPicture {
    int width = 7;
    int height = 5;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // width x height x channels values, top row first; palette indices for
    // a palette picture. Empty: the test pattern.
    std::vector<uint32_t> samples;
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;  // tRNS of a palette picture
    bool hasTransparentColour = false;  // tRNS of a grey or RGB picture
    png_color_16 transparentColour = {};
    Bytes iccProfile;
    int compressionLevel = -1;  // zlib's; 0 stores the data as it is
};

int PngChannels(int colourType);
// The samples that WritePng stores for this picture.
std::vector<uint32_t> PngSamples(const PngPicture& picture);
Bytes WritePng(const PngPicture& picture);

struct JpegPicture {
    int width = 32;
    int height = 24;
    J_COLOR_SPACE input = JCS_RGB;     // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
    J_COLOR_SPACE stored = JCS_YCbCr;  // the file's own colour space
    bool adobeMarker = true;           // libjpeg writes one for CMYK and YCCK unless told not to
    bool progressive = false;
    bool fullChroma = true;            // every component at full size; else libjpeg's 4:2:0
    int quality = 100;
    Bytes samples;                     // width x height x components; empty: BlockPattern
    Bytes iccProfile;
    std::vector<Bytes> app1Markers;    // their payloads, in order
    std::vector<Bytes> app2Markers;    // after them, before iccProfile's
    std::vector<jpeg_scan_info> scans;  // a scan script of its own (progressive); empty: libjpeg's
};

// Every 8 x 8 block one colour, from PatternSample of the block's position:
// a JPEG keeps such a picture almost exactly, at any of its scales.
Bytes BlockPattern(int width, int height, int components);
int JpegComponents(J_COLOR_SPACE input);
Bytes WriteJpeg(const JpegPicture& picture);

// An APP2 marker's payload holding chunk `sequence` of `count` of an ICC
// profile, written here byte by byte so that the chunks can disagree.
Bytes IccChunk(int sequence, int count, const Bytes& data);

// The JPEG with its last scan (from its start of scan marker to the end of
// image) given `times` more times: a scan that changes nothing, repeated.
Bytes RepeatLastScan(const Bytes& jpeg, int times);

// An EXIF block as an APP1 marker holds it ("Exif\0\0" first), with an
// orientation tag of `orientation` in directory `ifd`.
Bytes ExifBlock(int orientation, ExifByteOrder order, ExifIfd ifd);

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    std::vector<GifColorType> localColours;  // empty: none
    int transparentIndex = NO_TRANSPARENT_COLOR;  // given: a Graphics Control Extension before the frame
    std::vector<uint8_t> indices;            // width x height, top row first
};

struct GifPicture {
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<GifColorType> globalColours;  // empty: none; a power of two entries, as for local ones
    std::vector<GifFrame> frames;
};

Bytes WriteGif(const GifPicture& picture);
// One frame filling the screen, every pixel entry 1 (pure red) of a global
// map of black and red.
GifPicture RedGif(int width, int height);

struct BmpPicture {
    int32_t width = 5;
    int32_t height = 3;  // negative: top-down rows
    uint16_t bitsPerPixel = 24;
    uint32_t compression = 0;
    uint32_t infoHeaderSize = 40;
    int32_t coloursUsed = 0;
    Bytes palette;      // blue, green, red, reserved per entry
    bool writeMasks = false;
    uint32_t masks[4] = {};  // red, green, blue, alpha: after a 40-byte header (no alpha), inside a longer one
    Bytes pixelData;
    int64_t pixelDataOffset = -1;  // bfOffBits; -1: after the palette
};

Bytes WriteBmp(const BmpPicture& picture);

// An OS/2 1.x bitmap, written here field by field: the file header, the
// 12-byte core header (16-bit width and height), `palette` (entries of blue,
// green and red) and `rows` (BmpRows). `pixelOffset` -1: right after the palette.
Bytes WriteOs2Bmp(int width, int height, int bitsPerPixel, const Bytes& palette, const Bytes& rows,
                  int64_t pixelOffset = -1);

// Uncompressed BMP rows in file order, padded to four bytes: `values` holds
// one number a pixel, top row first, stored little-endian in `bitsPerPixel`
// bits (packed from the high bits for 1 and 4).
Bytes BmpRows(int width, int height, int bitsPerPixel, bool topDown, const std::vector<uint32_t>& values);

// Headers declaring a picture of this size, with no data behind them: a PNG's
// signature and IHDR chunk (RGB, 8 bits); a real JPEG's headers up to and with
// its first scan's header; a GIF's header and logical screen, no colour map,
// then a frame's descriptor; a BMP's headers.
Bytes PngHeaderOnly(uint32_t width, uint32_t height);
Bytes JpegHeaderOnly(const JpegPicture& picture, uint32_t width, uint32_t height);
Bytes GifHeaderOnly(uint32_t screenWidth, uint32_t screenHeight, uint32_t frameWidth, uint32_t frameHeight);
Bytes BmpHeaderOnly(int32_t width, int32_t height);
