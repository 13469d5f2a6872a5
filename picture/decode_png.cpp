// PNG through libpng: every colour type and depth, interlaced or not, with
// its ICC profile. Palettes and transparency become RGBA or grey with alpha;
// 16-bit samples stay 16-bit, in the host's byte order.

#include <cstdlib>
#include <cstring>

#include <png.h>

#include "format_decoders.h"

namespace {

// The most libpng allocates for one ancillary chunk (the ICC profile): far
// above any real ICC profile, and no file can make it take more.
const png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;

struct PngSource {
    const uint8_t* bytes;
    size_t size;
    size_t position;
    bool outOfMemory;
    bool profileDoubted;  // libpng warned about the ICC profile's chunk
    bool cutShort;        // libpng asked for bytes beyond the file's end
};

void ReadFromMemory(png_structp png, png_bytep into, size_t length)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) {
        source->cutShort = true;
        png_error(png, "the file ends early");
    }
    memcpy(into, source->bytes + source->position, length);
    source->position += length;
}

const png_uint_32 kImageData = 0x49444154;  // "IDAT"
const png_uint_32 kIccProfile = 0x69434350;  // "iCCP"

// The ancillary chunks that nothing here reads, which libpng is told to pass
// over unread, as it passes over chunks it does not know: reading them costs
// time and memory (a text chunk may inflate to megabytes, and a file may hold
// a thousand). gAMA, cHRM and sRGB stay: libpng weighs them against the
// iCCP chunk, and takes the profile or not by them.
const png_byte kUnreadChunks[] = "bKGD\0eXIf\0hIST\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0tEXt\0tIME\0zTXt";
const int kUnreadChunkCount = sizeof kUnreadChunks / 5;
const png_byte kIccProfileName[] = "iCCP";

// Whether more than one iCCP chunk comes before the image data. libpng
// inflates each in turn to keep the last, and a thousand would keep it busy
// for seconds; a file that holds several, which the format forbids, is taken
// without a profile, as libpng takes it when one of them is damaged.
bool HoldsSeveralProfiles(const uint8_t* bytes, size_t size)
{
    const size_t kSignature = 8, kChunkHeader = 8, kChunkCrc = 4;
    int profiles = 0;
    for (size_t at = kSignature; size - at >= kChunkHeader;) {
        png_uint_32 length = png_get_uint_32(bytes + at), type = png_get_uint_32(bytes + at + 4);
        if (type == kImageData) break;
        if (type == kIccProfile && ++profiles > 1) return true;
        if (length > size - at - kChunkHeader) break;  // cut short, as libpng finds
        at += kChunkHeader + length + kChunkCrc;
        if (at > size) break;
    }
    return false;
}

// libpng's errors all end the decoding. A warning about the image data (a
// stream whose checksum fails after the last row, or that holds more than the
// picture) means the data is damaged. One about the ICC profile (a failed
// CRC among them, after which libpng still keeps it) means the profile is not
// to be trusted, and the picture is taken without it. The others are about
// ancillary chunks that libpng has dropped, which leaves the picture whole.
void StopOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void Warned(png_structp png, png_const_charp)
{
    png_uint_32 chunk = png_get_io_chunk_type(png);
    if (chunk == kImageData) png_longjmp(png, 1);
    if (chunk == kIccProfile) static_cast<PngSource*>(png_get_error_ptr(png))->profileDoubted = true;
}

// libpng allocates through these, so that a failed allocation is told
// apart from a damaged file.
//
// libpng allocates, and clears, a buffer as long as an ancillary chunk it
// reads claims to be before it reads a byte of the chunk, and this version
// holds few chunks to the limit above: a 300-byte text chunk could make it
// take two gigabytes (texts are passed over unread, below, but the guard holds
// for any chunk). So a block beyond the limit is refused here without
// counting as memory running out; libpng then drops that chunk as damaged.
// Its other blocks (rows, zlib's state) are far smaller.
png_voidp Allocate(png_structp png, png_alloc_size_t size)
{
    if (size > kMaxChunkBytes + 1) return nullptr;  // + 1: libpng's room for a text's ending
    void* block = malloc(size);
    if (!block) static_cast<PngSource*>(png_get_mem_ptr(png))->outOfMemory = true;
    return block;
}

void Release(png_structp, png_voidp block) { free(block); }

// Asks libpng for 8- or 16-bit samples of grey, grey with alpha, RGB or RGBA.
void ChooseTransforms(png_structp png, png_infop info)
{
    png_byte colourType = png_get_color_type(png, info);
    png_byte bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (bitDepth == 16) png_set_swap(png);  // PNG stores them big-endian
#endif
}

DecodeOutcome CopyProfile(png_structp png, png_infop info, const PngSource& source, DecodedPicture* picture)
{
    if (source.profileDoubted) return kDecoded;
    png_charp name;
    int compression;
    png_bytep profile;
    png_uint_32 profileSize;
    if (!png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) || profileSize == 0) return kDecoded;
    picture->iccProfile = static_cast<uint8_t*>(malloc(profileSize));
    if (!picture->iccProfile) return kDecodeOutOfMemory;
    memcpy(picture->iccProfile, profile, profileSize);
    picture->iccProfileSize = profileSize;
    return kDecoded;
}

// Everything that can fail inside libpng; a failure comes back here through
// longjmp, with nothing of this function's own left to clean up.
DecodeOutcome ReadPng(png_structp png, png_infop info, PngSource* source, DecodedPicture* picture)
{
    if (setjmp(png_jmpbuf(png))) {
        if (source->outOfMemory) return kDecodeOutOfMemory;
        return DamagedOutcome(png_get_image_width(png, info), png_get_image_height(png, info));
    }
    // libpng's own size limits are lifted to the format's largest, so that
    // every declared size reaches the cap below and is refused as too large
    // rather than as damaged.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnreadChunks, kUnreadChunkCount);
    if (HoldsSeveralProfiles(source->bytes, source->size))
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIccProfileName, 1);
    png_set_read_fn(png, source, ReadFromMemory);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    DecodeOutcome declared = DeclaredSizeOutcome(width, height);
    if (declared != kDecoded) return declared;

    ChooseTransforms(png, info);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    static const SampleLayout kLayouts[] = {kSamplesGrey, kSamplesGreyAlpha, kSamplesRgb, kSamplesRgba};
    int channels = png_get_channels(png, info);
    if (channels < 1 || channels > 4) return kNotAPicture;
    DecodeOutcome profile = CopyProfile(png, info, *source, picture);
    if (profile != kDecoded) return profile;
    DecodeOutcome allocated =
        AllocateSamples(picture, int(width), int(height), kLayouts[channels - 1], png_get_bit_depth(png, info));
    if (allocated != kDecoded) return allocated;
    if (png_get_rowbytes(png, info) != picture->rowBytes) return kNotAPicture;

    // An interlaced picture comes in passes, each filling in more of every row.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, picture->samples + y * picture->rowBytes, nullptr);
    // Reads on to IEND, so that a file cut short after its data, or a damaged
    // chunk after it, still shows.
    png_read_end(png, info);
    return source->outOfMemory ? kDecodeOutOfMemory : kDecoded;
}

}  // namespace

DecodeOutcome DecodePng(const uint8_t* bytes, size_t size, DecodedPicture* picture)
{
    PngSource source = {bytes, size, 0, false, false, false};
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &source, StopOnError, Warned, &source,
                                               Allocate, Release);
    if (!png) return kDecodeOutOfMemory;
    png_infop info = png_create_info_struct(png);
    DecodeOutcome outcome = info ? ReadPng(png, info, &source, picture) : kDecodeOutOfMemory;
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (outcome == kNotAPicture && source.cutShort) outcome = kCutShort;
    if (outcome != kDecoded) FreeDecodedPicture(picture);
    return outcome;
}
