// The page's entry (web/page_entry.*) built natively: its checks of a
// file's header and end, the readings of pixels it reconciles, and its
// database against the tool's picture path on the same picture. The
// browser tests (page_test.py) run the same code as WebAssembly.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cut_short.h"
#include "declared_size.h"
#include "log_capture.h"
#include "page_entry.h"
#include "picture/picture_writers.h"
#include "convert_picture.h"
#include "test_files.h"

namespace {

void Append(Bytes* bytes, const std::string& text) { bytes->insert(bytes->end(), text.begin(), text.end()); }

// Puts the most significant byte first, the order box sizes use: 300 (0x12C) becomes 0, 0, 1, 44.
// `shift` has to be signed, since the loop ends when it falls to -8.
void AppendBig32(Bytes* bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back(uint8_t(value >> shift));
}

// Puts the least significant byte first, as RIFF and WebP do, and drops what does not fit in
// `length` bytes. An extended WebP 40000 wide stores 39999 (0x9C3F) in three bytes as 3F 9C 00.
void AppendLittle(Bytes* bytes, uint32_t value, int length)
{
    for (int i = 0; i < length; ++i) bytes->push_back(uint8_t(value >> (8 * i)));
}

// A lossy WebP's first chunk as far as its frame header (RFC 9649): the
// RIFF header, "VP8 ", a key frame's tag and start code, the 14-bit sides.
Bytes WebpLossy(int width, int height)
{
    Bytes webp;
    Append(&webp, "RIFF");
    // The RIFF length counts what follows it: 4 bytes of "WEBP", 8 of chunk header and 10 of
    // payload, so 22 in a file of 30. The IsCutShort test relies on this sum matching the bytes
    // appended below.
    AppendLittle(&webp, 4 + 8 + 10, 4);
    Append(&webp, "WEBPVP8 ");
    AppendLittle(&webp, 10, 4);
    webp.insert(webp.end(), {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A});
    AppendLittle(&webp, uint32_t(width), 2);
    AppendLittle(&webp, uint32_t(height), 2);
    return webp;
}

// A lossless one: signature 0x2F, then width − 1 and height − 1 in 14 bits each.
Bytes WebpLossless(int width, int height)
{
    Bytes webp;
    Append(&webp, "RIFF");
    AppendLittle(&webp, 4 + 8 + 5, 4);
    Append(&webp, "WEBPVP8L");
    AppendLittle(&webp, 5, 4);
    webp.push_back(0x2F);
    // The shift binds tighter than the |, so 1000 x 700 packs as 999 | (699 << 14) = 11453415. A
    // side of 0 would wrap round and spill over the other field.
    AppendLittle(&webp, uint32_t(width - 1) | uint32_t(height - 1) << 14, 4);
    return webp;
}

// The extended format's canvas: width − 1 and height − 1 in 24 bits each.
Bytes WebpExtended(int width, int height)
{
    Bytes webp;
    Append(&webp, "RIFF");
    AppendLittle(&webp, 4 + 8 + 10, 4);
    Append(&webp, "WEBPVP8X");
    AppendLittle(&webp, 10, 4);
    AppendLittle(&webp, 0, 4);  // flags
    AppendLittle(&webp, uint32_t(width - 1), 3);
    AppendLittle(&webp, uint32_t(height - 1), 3);
    return webp;
}

// The size counts its own four bytes and the type's four as well as the content, so the 12 bytes
// of an "ispe" give 20. `type` has to be four characters. Boxes nest by passing one as the content
// of another.
Bytes Box(const std::string& type, const Bytes& content)
{
    Bytes box;
    AppendBig32(&box, uint32_t(8 + content.size()));
    Append(&box, type);
    box.insert(box.end(), content.begin(), content.end());
    return box;
}

Bytes Concatenated(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An AVIF's boxes (ISO/IEC 23008-12, MIAF): ftyp with its brands, then meta
// holding iprp / ipco with an image spatial extent per size given, then an
// mdat of `dataBytes`.
Bytes Avif(const std::string& brand, std::initializer_list<std::pair<uint32_t, uint32_t>> sizes, size_t dataBytes = 16)
{
    // Major brand, minor version 0, then two compatible brands, "mif1" and the given one again.
    // With "heic" the same kinds of boxes and a size within the caps must still be refused, so the
    // brand has to decide.
    Bytes fileType;
    Append(&fileType, brand);
    AppendBig32(&fileType, 0);
    Append(&fileType, "mif1" + brand);
    Bytes properties;
    for (const auto& size : sizes) {
        Bytes extent = {0, 0, 0, 0};  // version and flags
        AppendBig32(&extent, size.first);
        AppendBig32(&extent, size.second);
        Bytes box = Box("ispe", extent);
        properties.insert(properties.end(), box.begin(), box.end());
    }
    // "meta" carries four bytes of version and flags before its children, while "iprp" and "ipco"
    // hold theirs directly.
    Bytes meta = Concatenated({Bytes{0, 0, 0, 0}, Box("hdlr", Bytes(24, 0)), Box("iprp", Box("ipco", properties))});
    return Concatenated({Box("ftyp", fileType), Box("meta", meta), Box("mdat", Bytes(dataBytes, 0x55))});
}

Bytes Png(int width, int height)
{
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    return WritePng(picture);
}

Bytes Jpeg(int width, int height, bool progressive, std::vector<Bytes> app1 = {})
{
    JpegPicture picture;
    picture.width = width;
    picture.height = height;
    picture.progressive = progressive;
    picture.app1Markers = app1;
    return WriteJpeg(picture);
}

// `length` must not exceed the size of `bytes`, or the end iterator would lie past the vector.
Bytes Start(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + long(length)); }

// Gives words to compare, so that a failed expectation prints them and not enum numbers. The
// switch has no default, which lets a compiler warn when a value of DeclaredSize has no case.
const char* Shown(DeclaredSize size)
{
    switch (size) {
    case kSizeAllowed: return "allowed";
    case kSizeTooLarge: return "too large";
    case kNoPicture: return "no picture";
    case kHeaderBeyond: return "header beyond";
    }
    return "?";
}

TEST(ReadDeclaredSize, ReadsTheSizeEachFormatDeclaresAgainstTheToolsCaps)
{
    // An APP1 block of 60,000 bytes before the frame, as a phone's EXIF with
    // its thumbnail may be.
    Bytes longExif(60000, 'x');
    // The literal holds "Exif" and two zero bytes, so the length is given as 6; strlen would stop
    // at 4. With its 2 length bytes the segment comes to 60,002, within the 65,535 a JPEG segment
    // can state.
    memcpy(longExif.data(), "Exif\0\0", 6);
    // Rows stand on both sides of the caps: 32768 x 3051 is 99,975,168 pixels and passes, 10001 x
    // 10000 is 100,010,000 and fails, and 32769 x 1 fails by its side alone. The large lossless
    // WebP has sides within the cap but 268,402,689 pixels. A GIF's frame counts as well as its
    // screen, and the AVIF grid fails by its second size, not its first. A BMP's negative height
    // means rows stored from the top.
    struct Row {
        const char* what;
        Bytes bytes;
        DeclaredSize want;
    } rows[] = {
        {"PNG", Png(30, 20), kSizeAllowed},
        {"PNG at both caps", PngHeaderOnly(32768, 3051), kSizeAllowed},
        {"PNG a side too long", PngHeaderOnly(32769, 1), kSizeTooLarge},
        {"PNG of 100,000 x 100,000", PngHeaderOnly(100000, 100000), kSizeTooLarge},
        {"PNG over 100 megapixels", PngHeaderOnly(10001, 10000), kSizeTooLarge},
        {"PNG of no width", PngHeaderOnly(0, 10), kNoPicture},
        {"baseline JPEG", Jpeg(48, 32, false), kSizeAllowed},
        {"progressive JPEG", Jpeg(48, 32, true), kSizeAllowed},
        {"JPEG after a long APP1", Jpeg(40, 24, false, {longExif}), kSizeAllowed},
        {"JPEG header too large", JpegHeaderOnly(JpegPicture{}, 40000, 8), kSizeTooLarge},
        {"GIF", WriteGif(RedGif(12, 9)), kSizeAllowed},
        {"GIF screen too large", GifHeaderOnly(40000, 10, 10, 10), kSizeTooLarge},
        {"GIF frame too large", GifHeaderOnly(100, 100, 20000, 20000), kSizeTooLarge},
        {"BMP", WriteBmp(BmpPicture{}), kSizeAllowed},
        {"BMP top-down", BmpHeaderOnly(300, -200), kSizeAllowed},
        {"BMP too large", BmpHeaderOnly(12000, -9000), kSizeTooLarge},
        {"lossy WebP", WebpLossy(640, 480), kSizeAllowed},
        {"lossless WebP of 16,383 x 16,383", WebpLossless(16383, 16383), kSizeTooLarge},
        {"lossless WebP", WebpLossless(1000, 700), kSizeAllowed},
        {"extended WebP", WebpExtended(30000, 3000), kSizeAllowed},
        {"extended WebP too wide", WebpExtended(40000, 10), kSizeTooLarge},
        {"AVIF", Avif("avif", {{4000, 3000}, {320, 240}}), kSizeAllowed},
        {"AVIF grid beyond the caps", Avif("avif", {{512, 512}, {50000, 10}}), kSizeTooLarge},
        {"HEIC", Avif("heic", {{4000, 3000}}), kNoPicture},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, kNoPicture},
        {"nothing", Bytes{}, kNoPicture},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(Shown(ReadDeclaredSize(row.bytes.data(), row.bytes.size(), true)), Shown(row.want)) << row.what;
}

// Given only the start of a file, the header may go on past it: more is
// asked for, and a file that really ends there has no picture.
TEST(ReadDeclaredSize, AsksForMoreOnlyWhenTheHeaderGoesOnPastTheBytesGiven)
{
    Bytes exif(60000, 'x');
    memcpy(exif.data(), "Exif\0\0", 6);
    Bytes jpeg = Jpeg(40, 24, false, {exif});
    // Only `given` bytes are passed; `whole` is the answer when they are said to be the entire
    // file, `start` when more may follow. 30000 falls inside the APP1 block. 20 bytes of a PNG
    // hold the width but not the height. 60 bytes of the AVIF end inside "meta", which starts
    // after the 24 bytes of "ftyp". IHDR ends at byte 33, so with 40 bytes both answers agree.
    struct Row {
        const char* what;
        Bytes bytes;
        size_t given;
        DeclaredSize whole, start;
    } rows[] = {
        {"JPEG cut in its APP1", jpeg, 30000, kNoPicture, kHeaderBeyond},
        {"PNG cut in IHDR", Png(30, 20), 20, kNoPicture, kHeaderBeyond},
        {"GIF cut before its frame", WriteGif(RedGif(12, 9)), 14, kNoPicture, kHeaderBeyond},
        {"AVIF cut in meta", Avif("avif", {{400, 300}}), 60, kNoPicture, kHeaderBeyond},
        {"too few bytes for a signature", Png(30, 20), 5, kNoPicture, kHeaderBeyond},
        {"PNG cut after IHDR", Png(30, 20), 40, kSizeAllowed, kSizeAllowed},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(Shown(ReadDeclaredSize(row.bytes.data(), row.given, true)), Shown(row.whole)) << row.what;
        EXPECT_STREQ(Shown(ReadDeclaredSize(row.bytes.data(), row.given, false)), Shown(row.start)) << row.what;
    }
}

TEST(IsCutShort, FindsEachFormatsEndOrMissesIt)
{
    // A thumbnail in the EXIF block ends with its own end-of-image marker,
    // which is not the picture's.
    Bytes thumbnail = {'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD8, 0xFF, 0xD9};
    Bytes jpeg = Jpeg(64, 48, false, {thumbnail});
    Bytes progressive = Jpeg(64, 48, true);
    Bytes png = Png(40, 30);
    Bytes gif = WriteGif(RedGif(20, 10));
    BmpPicture rows;
    rows.width = 9, rows.height = 4, rows.bitsPerPixel = 24;
    rows.pixelData = BmpRows(9, 4, 24, false, std::vector<uint32_t>(36, 0x336699));
    Bytes bmp = WriteBmp(rows);
    BmpPicture runs;
    runs.width = 8, runs.height = 2, runs.bitsPerPixel = 8, runs.compression = 1, runs.coloursUsed = 2;
    runs.palette = {0, 0, 0, 0, 0, 0, 255, 0};
    runs.pixelData = {8, 1, 0, 0, 4, 0, 4, 1, 0, 1};  // a row of 1s; 0s and 1s; end of bitmap
    // The runs draw 8 + 4 + 4 = 16 pixels, all of the 8 x 2 picture. Taking two bytes off the end
    // removes just the end-of-bitmap code, and the file must still count as cut.
    Bytes rle = WriteBmp(runs);
    Bytes webp = WebpLossy(64, 48);
    Bytes avif = Avif("avif", {{64, 48}}, 100);
    // What counts as the end differs by format. Bytes after a JPEG's end marker do not make it
    // cut. A GIF may lose its one-byte trailer, but losing four bytes reaches into the frame's
    // data. A WebP or AVIF is measured by the lengths it states.
    struct Row {
        const char* what;
        Bytes bytes;
        bool cut;
    } rowsOfCases[] = {
        {"JPEG", jpeg, false},
        {"JPEG without its last byte", Start(jpeg, jpeg.size() - 1), true},
        {"JPEG cut in its data, after the thumbnail's end", Start(jpeg, jpeg.size() / 2), true},
        {"JPEG with more after its end", Concatenated({jpeg, Bytes{0, 1, 2}}), false},
        {"progressive JPEG", progressive, false},
        {"progressive JPEG cut between scans", Start(progressive, progressive.size() * 2 / 3), true},
        {"PNG", png, false},
        {"PNG without the last byte of IEND", Start(png, png.size() - 1), true},
        {"PNG cut in IDAT", Start(png, png.size() / 2), true},
        {"GIF", gif, false},
        {"GIF without its trailer: the first frame is whole", Start(gif, gif.size() - 1), false},
        {"GIF cut in its frame", Start(gif, gif.size() - 4), true},
        {"BMP", bmp, false},
        {"BMP a byte short of its rows", Start(bmp, bmp.size() - 1), true},
        {"run-length BMP", rle, false},
        {"run-length BMP before the end of bitmap", Start(rle, rle.size() - 2), true},
        {"WebP", webp, false},
        {"WebP shorter than its RIFF length", Start(webp, webp.size() - 1), true},
        {"AVIF", avif, false},
        {"AVIF cut in mdat", Start(avif, avif.size() - 1), true},
    };
    for (const Row& row : rowsOfCases) EXPECT_EQ(IsCutShort(row.bytes.data(), row.bytes.size()), row.cut) << row.what;
}

TEST(QuorvelCheckFile, MakesTheToolsChecksInTheToolsOrder)
{
    Bytes png = Png(40, 30);
    Bytes huge = PngHeaderOnly(100000, 100000);
    // `given` is how many bytes are handed over and `fileSize` the size of the whole file, a
    // double so that sizes past 32 bits stay exact. A start that declares an allowed size asks for
    // the rest, while the huge PNG is refused although `given` is far below 5e6. At 600 MB even
    // the bytes of a good PNG are refused. The cut PNG has `given` equal to `fileSize`, so nothing
    // more can be asked for.
    struct Row {
        const char* what;
        Bytes bytes;
        size_t given;
        double fileSize;
        int want;
    } rows[] = {
        {"a whole PNG", png, png.size(), double(png.size()), kPageTaken},
        {"its start: read it whole", png, 64, double(png.size()), kPageReadMore},
        {"cut short", png, png.size() - 1, double(png.size() - 1), kPageNotAPicture},
        {"declared too large, from its start alone", huge, huge.size(), 5e6, kPageBadSize},
        {"over 512 MB, before anything else", png, png.size(), 600.0 * 1024 * 1024, kPageBadSize},
        {"no picture", Bytes(100, 'a'), 100, 100, kPageNotAPicture},
    };
    for (const Row& row : rows)
        EXPECT_EQ(QuorvelCheckFile(row.bytes.data(), row.given, row.fileSize), row.want) << row.what;
}

Bytes Rgba(std::initializer_list<uint8_t> values) { return Bytes(values); }

TEST(QuorvelTakeExactColours, TakesAnExactReadingOnlyWhereItAgreesWithTheCanvas)
{
    // The canvas's pixels: opaque, wholly transparent, alpha 1 and alpha 128
    // (whose colours a canvas keeps to a step of 255 / alpha).
    Bytes canvas = Rgba({10, 20, 30, 255, 0, 0, 0, 0, 255, 0, 0, 1, 100, 150, 200, 128});
    // In the first row the colours under alpha 0 do not count, alpha 1 leaves room for a
    // difference of 255, and alpha 128 has a step of about 2, so differences of 1, 1 and 2 pass.
    // The last row's 203 against 200 is 3 away and fails. A difference of 1 in an opaque colour or
    // in an alpha is enough to refuse the reading.
    struct Row {
        const char* what;
        Bytes exact;
        bool taken;
    } rows[] = {
        {"agrees", Rgba({10, 20, 30, 255, 7, 8, 9, 0, 200, 100, 50, 1, 101, 149, 202, 128}), true},
        {"an opaque colour differs", Rgba({10, 20, 31, 255, 0, 0, 0, 0, 200, 100, 50, 1, 100, 150, 200, 128}), false},
        {"an alpha differs", Rgba({10, 20, 30, 255, 0, 0, 0, 1, 200, 100, 50, 1, 100, 150, 200, 128}), false},
        {"beyond alpha 128's step", Rgba({10, 20, 30, 255, 0, 0, 0, 0, 200, 100, 50, 1, 100, 150, 203, 128}), false},
    };
    for (const Row& row : rows) {
        Bytes pixels = canvas;
        EXPECT_EQ(QuorvelTakeExactColours(pixels.data(), row.exact.data(), 4, 1), row.taken ? 1 : 0) << row.what;
        Bytes want = canvas;
        // The third and fourth pixels, at bytes 8 and 12, take the exact colours; the 7, 8, 9
        // under alpha 0 must not come across. A refused reading must leave all the pixels as they
        // were, even in the last row, where the third pixel by itself would have passed.
        if (row.taken) {  // the partly transparent colours, and only those
            memcpy(want.data() + 8, row.exact.data() + 8, 3);
            memcpy(want.data() + 12, row.exact.data() + 12, 3);
        }
        EXPECT_EQ(pixels, want) << row.what;
    }
}

TEST(QuorvelPixelsFromFrame, PutsEachFrameLayoutInRgbaOrder)
{
    // The same two pixels are read under each layout, in place. `blueFirst` swaps bytes 0 and 2 of
    // a pixel, so 1, 2, 3 becomes 3, 2, 1; `opaque` puts 255 in the fourth byte, which means
    // nothing in an X layout.
    struct Row {
        const char* layout;
        bool blueFirst, opaque;
        Bytes want;
    } rows[] = {
        {"RGBA", false, false, Rgba({1, 2, 3, 4, 5, 6, 7, 8})},
        {"RGBX", false, true, Rgba({1, 2, 3, 255, 5, 6, 7, 255})},
        {"BGRA", true, false, Rgba({3, 2, 1, 4, 7, 6, 5, 8})},
        {"BGRX", true, true, Rgba({3, 2, 1, 255, 7, 6, 5, 255})},
    };
    for (const Row& row : rows) {
        Bytes pixels = Rgba({1, 2, 3, 4, 5, 6, 7, 8});
        QuorvelPixelsFromFrame(pixels.data(), 2, 1, row.blueFirst, row.opaque);
        EXPECT_EQ(pixels, row.want) << row.layout;
    }
}

TEST(ReadDeclaredAlpha, SaysWhetherTheToolsDecoderGivesAnAlphaChannel)
{
    PngPicture rgb, rgba, grey, greyAlpha, rgbKey, palette;
    rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    rgbKey.hasTransparentColour = true;
    rgbKey.transparentColour.red = 255;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{0, 0, 0}, {255, 0, 0}};
    palette.samples = std::vector<uint32_t>(size_t(palette.width) * palette.height, 1);
    PngPicture paletteKey = palette;
    // This gives alpha 0 to index 0, while the samples all use index 1. The answer must still be
    // kAlphaChannel: it is the presence of the table that decides, not whether a pixel uses it.
    paletteKey.paletteAlpha = {0};
    BmpPicture bitFields;
    // Compression 3 means bit fields, and the 108-byte header has room for an alpha mask beside
    // the three colour masks. The copy below clears that fourth mask and nothing else, so the mask
    // alone decides between the two rows.
    bitFields.bitsPerPixel = 32, bitFields.compression = 3, bitFields.infoHeaderSize = 108, bitFields.writeMasks = true;
    bitFields.masks[0] = 0xFF0000, bitFields.masks[1] = 0xFF00, bitFields.masks[2] = 0xFF, bitFields.masks[3] = 0xFF000000;
    bitFields.pixelData = Bytes(5 * 3 * 4, 0x80);
    BmpPicture noAlphaMask = bitFields;
    noAlphaMask.masks[3] = 0;
    struct Row {
        const char* what;
        Bytes bytes;
        DeclaredAlpha want;
    } rows[] = {
        {"RGB PNG", WritePng(rgb), kNoAlphaChannel},
        {"RGBA PNG", WritePng(rgba), kAlphaChannel},
        {"grey PNG", WritePng(grey), kNoAlphaChannel},
        {"grey and alpha PNG", WritePng(greyAlpha), kAlphaChannel},
        {"RGB PNG with a transparent colour", WritePng(rgbKey), kAlphaChannel},
        {"palette PNG", WritePng(palette), kNoAlphaChannel},
        {"palette PNG with tRNS", WritePng(paletteKey), kAlphaChannel},
        {"JPEG", Jpeg(16, 16, false), kNoAlphaChannel},
        {"GIF without a transparent colour", WriteGif(RedGif(4, 4)), kAlphaChannel},
        {"24-bit BMP", WriteBmp(BmpPicture{}), kNoAlphaChannel},
        {"32-bit BMP with an alpha mask", WriteBmp(bitFields), kAlphaChannel},
        {"32-bit BMP without one", WriteBmp(noAlphaMask), kNoAlphaChannel},
        {"WebP", WebpLossy(16, 16), kAlphaUnknown},
    };
    for (const Row& row : rows) EXPECT_EQ(ReadDeclaredAlpha(row.bytes.data(), row.bytes.size()), row.want) << row.what;
}

// The page's database of a picture's pixels is the tool's database of the
// picture's file: without an alpha channel (packed to three samples as the
// tool's decoder gives them) and with one, opaque or not, cropped and
// padded, dithered and not. (An opaque picture with an alpha channel fits to
// floats a rounding away from the same picture without one, and the dither
// shows it.)
TEST(QuorvelMakeDatabase, IsTheToolsDatabaseOfThePicture)
{
    std::string folder = MakeTempFolder();
    struct Row {
        const char* what;
        int colourType;
        bool opaque;
        FitMode fit;
        bool dither;
    } rows[] = {
        {"RGB, crop, dither", PNG_COLOR_TYPE_RGB, true, kFitCrop, true},
        {"RGB, pad, nearest", PNG_COLOR_TYPE_RGB, true, kFitPad, false},
        {"RGBA, pad, dither", PNG_COLOR_TYPE_RGB_ALPHA, false, kFitPad, true},
        {"RGBA, crop, nearest", PNG_COLOR_TYPE_RGB_ALPHA, false, kFitCrop, false},
        {"RGBA all opaque, crop, dither", PNG_COLOR_TYPE_RGB_ALPHA, true, kFitCrop, true},
    };
    const uint8_t background[3] = {0x20, 0x40, 0x60};
    for (const Row& row : rows) {
        PngPicture picture;
        picture.width = 400, picture.height = 300, picture.colourType = row.colourType;
        int channels = PngChannels(row.colourType);
        picture.samples = PngSamples(picture);
        // Smooth gradients, where the dither's search shows the least
        // difference of the fitted floats; the pattern's alpha where there is any.
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                // Red runs across, green down and blue along the diagonal, each from 0 to 255: at
                // the last pixel blue is (399 + 299) * 255 / 698 = 255. The fourth sample of an
                // RGBA picture keeps what PngSamples put there.
                uint32_t* pixel = &picture.samples[(size_t(y) * picture.width + x) * channels];
                pixel[0] = uint32_t(x * 255 / (picture.width - 1));
                pixel[1] = uint32_t(y * 255 / (picture.height - 1));
                pixel[2] = uint32_t((x + y) * 255 / (picture.width + picture.height - 2));
            }
        if (row.opaque && channels == 4)
            for (size_t i = 3; i < picture.samples.size(); i += 4) picture.samples[i] = 255;
        // A name outside ASCII has to come through both ways: as the tool's file on disk and as
        // the page's download name.
        std::string path = JoinPath(folder, "写真.png");
        Bytes file = WritePng(picture);
        WriteFileBytes(path, file);
        ClearReports();
        ConvertPictureFile(path.c_str(), PictureOptions{row.fit, {background[0], background[1], background[2]},
                                                        row.dither, false},
                           nullptr);
        ASSERT_EQ(g_loggedLines.size(), 1u) << row.what;
        Bytes tool = ReadFileBytes(JoinPath(folder, "写真.pdb"));

        Bytes rgba(size_t(picture.width) * picture.height * 4);
        // Every pixel gets four bytes, with 255 where the PNG has no alpha. An RGB picture and an
        // opaque RGBA one therefore look alike here, so the call below is also passed what
        // QuorvelDeclaredAlpha reads from the file's own bytes.
        for (size_t i = 0; i < rgba.size() / 4; ++i)
            for (int c = 0; c < 4; ++c) rgba[4 * i + c] = uint8_t(c < channels ? picture.samples[i * channels + c] : 255);
        ASSERT_EQ(QuorvelMakeDatabase(rgba.data(), picture.width, picture.height, "写真.png", row.fit, background[0],
                                      background[1], background[2], row.dither,
                                      QuorvelDeclaredAlpha(file.data(), file.size())),
                  kPageDone) << row.what;
        // The result is fetched through separate calls for its address and size, so it is read
        // only after kPageDone and copied to be compared whole.
        Bytes page(QuorvelDatabase(), QuorvelDatabase() + QuorvelDatabaseSize());
        EXPECT_EQ(page, tool) << row.what;
        EXPECT_STREQ(QuorvelDownloadName(), "写真.pdb");
    }
    RemoveTempFolder(folder);
}

}  // namespace
