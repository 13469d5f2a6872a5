// JPEG through libjpeg-turbo: baseline and progressive, greyscale, YCbCr or
// RGB, CMYK and YCCK; shrunk while decoding where the fit allows it; the
// orientation a camera recorded in its EXIF block read with libexif.

#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE
#include <cstdlib>
#include <cstring>

// jpeglib.h first: jerror.h numbers some of its messages by what jconfig.h
// (which jpeglib.h includes) defines, and before it they get other numbers
// than the library's.
#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>

#include "format_decoders.h"

namespace {

// libjpeg's working memory. A progressive (or otherwise multi-scan) picture
// keeps all its coefficients, one JCOEF a sample: at most four components of
// the largest picture taken, at full resolution. The rest is for the blocks'
// rounding up to whole MCUs and libjpeg's other buffers, a few megabytes at
// the widest. Beyond this libjpeg refuses the picture (it has no backing
// store) before reading its data.
const long kJpegMemoryLimit = long(kMaxPicturePixels) * 4 * long(sizeof(JCOEF)) + 64L * 1024 * 1024;

// A progressive picture may repeat its scans without end, and libjpeg works
// each through every block of the picture: a file of a few hundred
// kilobytes could keep it busy for minutes. cjpeg's progressive scripts
// have 10 scans for colour and 6 for grey; even a script that refines every
// coefficient band bit by bit stays far below this.
const int kMaxScans = 100;

// The markers the decoder keeps: the first EXIF block, and the chunks of
// the ICC profile by their sequence numbers (a byte, from 1). libjpeg is
// asked to save no marker: its version 2.1 walks the whole list of saved
// markers for each new one, which makes a file of a few hundred thousand
// empty markers take minutes. The processor below reads APP1 and APP2
// markers itself and keeps only where the wanted ones lie in the file,
// which the memory source holds whole; the profile's chunks, at most 255 of
// at most 65,519 bytes, are joined once the headers are read.
const int kMaxIccChunks = 255;
const unsigned kIccChunkHeader = 14;  // "ICC_PROFILE\0", the sequence number, the count

struct MarkerData {
    const JOCTET* data;  // inside the file's bytes; null when there is none
    unsigned length;
};

struct JpegMetadata {
    MarkerData exif;
    int iccChunkCount;  // as the first chunk says; 0 before one is seen
    bool iccDamaged;    // a chunk numbered outside the count, or given twice, or counting otherwise
    MarkerData iccChunks[kMaxIccChunks + 1];  // by sequence number; 0 unused
};

struct JpegErrors {
    jpeg_error_mgr manager;  // first: libjpeg hands a pointer to it back
    jpeg_progress_mgr progress;
    jmp_buf failed;
    DecodeOutcome outcome;
    bool cutShort;  // libjpeg came to the end of the file's bytes
};

}  // namespace

DecodeOutcome JpegMessageOutcome(int code, bool failed)
{
    if (failed) {
        switch (code) {
        case JERR_OUT_OF_MEMORY: return kDecodeOutOfMemory;
        case JERR_IMAGE_TOO_BIG:     // beyond what libjpeg decodes at all
        case JERR_NO_BACKING_STORE:  // needs more than kJpegMemoryLimit
            return kPictureTooLarge;
        default: return kNotAPicture;
        }
    }
    // Warnings about markers leave every pixel decoded; the others mean
    // damaged or missing data (a file cut short among them), and a half
    // picture is never taken.
    switch (code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM: return kDecoded;
    default: return kNotAPicture;
    }
}

namespace {

void StopOnError(j_common_ptr decoder)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(decoder->err);
    errors->outcome = JpegMessageOutcome(errors->manager.msg_code, true);
    longjmp(errors->failed, 1);
}

void StopOnDamage(j_common_ptr decoder, int level)
{
    if (level != -1) return;  // a trace message
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(decoder->err);
    int code = errors->manager.msg_code;
    DecodeOutcome outcome = JpegMessageOutcome(code, false);
    if (outcome == kDecoded) return;
    errors->outcome = outcome;
    errors->cutShort = code == JWRN_JPEG_EOF;  // the memory source's word when the file ends
    longjmp(errors->failed, 1);
}

// libjpeg calls this between the pieces of its work, and input_scan_number
// counts the scans it has begun.
void StopAfterTooManyScans(j_common_ptr common)
{
    j_decompress_ptr decoder = reinterpret_cast<j_decompress_ptr>(common);
    if (decoder->input_scan_number <= kMaxScans) return;
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(common->err);
    errors->outcome = kNotAPicture;
    longjmp(errors->failed, 1);
}

void Silent(j_common_ptr) {}

// Sets the decoder to the scale ShrinkEighths chooses, and returns it.
int ChooseScaleEighths(j_decompress_ptr decoder, FitMode fit, int squareSide)
{
    int eighths = ShrinkEighths(int(decoder->image_width), int(decoder->image_height), fit, squareSide);
    decoder->scale_num = eighths;
    decoder->scale_denom = 8;
    return eighths;
}

// Sets the layout the samples come in, or returns false for components that
// are no colours this program knows.
bool ChooseLayout(j_decompress_ptr decoder, SampleLayout* layout)
{
    switch (decoder->jpeg_color_space) {
    case JCS_GRAYSCALE:
        decoder->out_color_space = JCS_GRAYSCALE;
        *layout = kSamplesGrey;
        return true;
    case JCS_YCbCr:
    case JCS_RGB:
        decoder->out_color_space = JCS_RGB;
        *layout = kSamplesRgb;
        return true;
    case JCS_CMYK:
    case JCS_YCCK:  // libjpeg turns YCCK into CMYK
        decoder->out_color_space = JCS_CMYK;
        *layout = kSamplesCmyk;
        return true;
    default: return false;
    }
}

// libexif keeps on without the entry it could not allocate for, so its
// allocations go through here to tell a block read whole from one cut short
// by lack of memory. Its allocator takes no pointer of ours: the flag is the
// thread's own, so that files read on several threads at once keep theirs
// apart.
thread_local bool t_exifOutOfMemory;

void* ExifAllocate(ExifLong size)
{
    void* block = calloc(size, 1);
    if (!block) t_exifOutOfMemory = true;
    return block;
}

void* ExifReallocate(void* block, ExifLong size)
{
    void* grown = realloc(block, size);
    if (!grown && size != 0) t_exifOutOfMemory = true;
    return grown;
}

void ExifRelease(void* block) { free(block); }

// The orientation tag (1–8) of the EXIF block that an APP1 marker holds
// ("Exif\0\0", then the TIFF structure), or 1 when the block has none or an
// invalid one. False when memory ran out.
bool ReadExifOrientation(const uint8_t* marker, size_t length, int* orientation)
{
    *orientation = 1;
    t_exifOutOfMemory = false;
    ExifMem* memory = exif_mem_new(ExifAllocate, ExifReallocate, ExifRelease);
    if (!memory) return false;
    ExifData* exif = exif_data_new_mem(memory);
    exif_mem_unref(memory);  // the data holds its own reference
    if (!exif) return false;
    // Read the block as it is: following the standard would fill in the tags
    // it requires, with values the camera never recorded.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, marker, static_cast<unsigned int>(length));

    // The first directory describes the picture itself; the second, its thumbnail.
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
        int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        if (value >= 1 && value <= 8) *orientation = value;
    }
    exif_data_unref(exif);
    if (!t_exifOutOfMemory) return true;
    *orientation = 1;
    return false;
}

// A marker's byte from libjpeg's source. The memory source never suspends:
// at the file's end it warns (which stops the decoding) and makes up an
// end-of-image marker.
unsigned NextByte(j_decompress_ptr decoder)
{
    jpeg_source_mgr* source = decoder->src;
    if (source->bytes_in_buffer == 0) source->fill_input_buffer(decoder);
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

void NoteExif(JpegMetadata* metadata, const JOCTET* data, unsigned length)
{
    if (!metadata->exif.data && length >= 6 && memcmp(data, "Exif\0\0", 6) == 0) metadata->exif = {data, length};
}

// A profile whose chunks do not agree is ignored whole, as libjpeg's own
// jpeg_read_icc_profile ignores it.
void NoteIccChunk(JpegMetadata* metadata, const JOCTET* data, unsigned length)
{
    if (length < kIccChunkHeader || memcmp(data, "ICC_PROFILE", 12) != 0 || metadata->iccDamaged) return;
    int sequence = data[12], count = data[13];
    if (metadata->iccChunkCount == 0) metadata->iccChunkCount = count;
    if (count != metadata->iccChunkCount || sequence < 1 || sequence > count || metadata->iccChunks[sequence].data) {
        metadata->iccDamaged = true;
        return;
    }
    metadata->iccChunks[sequence] = {data + kIccChunkHeader, length - kIccChunkHeader};
}

// libjpeg's processor for APP1 and APP2 markers: reads the length, notes the
// data where it lies, and passes over it.
boolean NoteMarker(j_decompress_ptr decoder)
{
    unsigned length = NextByte(decoder) << 8;
    length |= NextByte(decoder);
    if (length < 2) return TRUE;  // a bogus length, which libjpeg passes over too
    length -= 2;
    jpeg_source_mgr* source = decoder->src;
    if (source->bytes_in_buffer >= length) {
        JpegMetadata* metadata = static_cast<JpegMetadata*>(decoder->client_data);
        if (decoder->unread_marker == JPEG_APP0 + 1)
            NoteExif(metadata, source->next_input_byte, length);
        else
            NoteIccChunk(metadata, source->next_input_byte, length);
    }
    // Past the file's end when it is cut inside the marker, which stops the decoding.
    source->skip_input_data(decoder, long(length));
    return TRUE;
}

// The profile's chunks joined in order, when they are all there.
DecodeOutcome JoinIccProfile(const JpegMetadata& metadata, DecodedPicture* picture)
{
    if (metadata.iccChunkCount == 0 || metadata.iccDamaged) return kDecoded;
    size_t size = 0;
    for (int sequence = 1; sequence <= metadata.iccChunkCount; ++sequence) {
        if (!metadata.iccChunks[sequence].data) return kDecoded;  // a chunk missing
        size += metadata.iccChunks[sequence].length;
    }
    if (size == 0) return kDecoded;
    uint8_t* profile = static_cast<uint8_t*>(malloc(size));
    if (!profile) return kDecodeOutOfMemory;
    size_t at = 0;
    for (int sequence = 1; sequence <= metadata.iccChunkCount; ++sequence) {
        const MarkerData& chunk = metadata.iccChunks[sequence];
        memcpy(profile + at, chunk.data, chunk.length);
        at += chunk.length;
    }
    picture->iccProfile = profile;
    picture->iccProfileSize = size;
    return kDecoded;
}

// The orientation of the first EXIF block, and the ICC profile, from the
// markers before the first scan.
DecodeOutcome ReadMetadata(const JpegMetadata& metadata, int* orientation, DecodedPicture* picture)
{
    *orientation = 1;
    if (metadata.exif.data && !ReadExifOrientation(metadata.exif.data, metadata.exif.length, orientation))
        return kDecodeOutOfMemory;
    return JoinIccProfile(metadata, picture);
}

// Everything that can fail inside libjpeg; a failure comes back here through
// longjmp, with nothing of this function's own left to clean up.
DecodeOutcome ReadJpeg(j_decompress_ptr decoder, JpegErrors* errors, const JpegMetadata& metadata, const uint8_t* bytes,
                       size_t size, FitMode fit, int squareSide, DecodedPicture* picture)
{
    if (setjmp(errors->failed)) {
        if (errors->outcome != kNotAPicture) return errors->outcome;
        DecodeOutcome damaged = DamagedOutcome(decoder->image_width, decoder->image_height);
        return damaged == kNotAPicture && errors->cutShort ? kCutShort : damaged;
    }
    jpeg_create_decompress(decoder);
    decoder->mem->max_memory_to_use = kJpegMemoryLimit;
    errors->progress.progress_monitor = StopAfterTooManyScans;
    decoder->progress = &errors->progress;
    jpeg_mem_src(decoder, bytes, static_cast<unsigned long>(size));
    jpeg_set_marker_processor(decoder, JPEG_APP0 + 1, NoteMarker);  // EXIF
    jpeg_set_marker_processor(decoder, JPEG_APP0 + 2, NoteMarker);  // ICC profile
    jpeg_read_header(decoder, TRUE);

    DecodeOutcome declared = DeclaredSizeOutcome(decoder->image_width, decoder->image_height);
    if (declared != kDecoded) return declared;
    SampleLayout layout;
    if (!ChooseLayout(decoder, &layout)) return kNotAPicture;
    int scaleEighths = ChooseScaleEighths(decoder, fit, squareSide);
    int orientation;
    DecodeOutcome read = ReadMetadata(metadata, &orientation, picture);
    if (read != kDecoded) return read;

    // A picture of several scans keeps all its coefficients, which libjpeg
    // allocates when it starts.
    if (jpeg_has_multiple_scans(decoder) &&
        !AwaitMemory(size_t(decoder->image_width) * decoder->image_height * size_t(decoder->num_components) * sizeof(JCOEF)))
        return kDecodeOutOfMemory;
    jpeg_start_decompress(decoder);
    DecodeOutcome allocated = AllocateSamples(picture, int(decoder->output_width), int(decoder->output_height), layout, 8);
    if (allocated != kDecoded) return allocated;
    while (decoder->output_scanline < decoder->output_height) {
        JSAMPROW row = picture->samples + size_t(decoder->output_scanline) * picture->rowBytes;
        jpeg_read_scanlines(decoder, &row, 1);
    }
    // Reads on to the end of the picture, so that a file cut short after its
    // last row still shows.
    jpeg_finish_decompress(decoder);

    picture->scaleEighths = scaleEighths;
    picture->storedWidth = int(decoder->image_width);
    picture->storedHeight = int(decoder->image_height);
    picture->cmykInverted = layout == kSamplesCmyk && decoder->saw_Adobe_marker;
    picture->orientation = orientation;
    return kDecoded;
}

}  // namespace

DecodeOutcome DecodeJpeg(const uint8_t* bytes, size_t size, FitMode fit, int squareSide, DecodedPicture* picture)
{
    jpeg_decompress_struct decoder;
    memset(&decoder, 0, sizeof decoder);  // so that destroying is safe whenever creating failed
    JpegErrors errors;
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = StopOnError;
    errors.manager.emit_message = StopOnDamage;
    errors.manager.output_message = Silent;
    errors.outcome = kNotAPicture;
    errors.cutShort = false;
    JpegMetadata metadata;
    memset(&metadata, 0, sizeof metadata);
    decoder.client_data = &metadata;  // for NoteMarker; libjpeg keeps it when creating

    DecodeOutcome outcome = ReadJpeg(&decoder, &errors, metadata, bytes, size, fit, squareSide, picture);
    jpeg_destroy_decompress(&decoder);
    if (outcome != kDecoded) FreeDecodedPicture(picture);
    return outcome;
}
