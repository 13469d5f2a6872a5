// GIF through giflib: the first frame only, placed on the logical screen as a
// viewer shows it. The picture is the whole screen in RGBA; what the frame
// does not cover, and its transparent index, are transparent.

#include <cstdlib>
#include <cstring>

#include <gif_lib.h>

#include "format_decoders.h"

namespace {

struct GifSource {
    const uint8_t* bytes;
    size_t size;
    size_t position;
    bool cutShort;  // giflib asked for bytes beyond the file's end
};

int ReadFromMemory(GifFileType* gif, GifByteType* into, int length)
{
    GifSource* source = static_cast<GifSource*>(gif->UserData);
    size_t left = source->size - source->position;
    size_t count = size_t(length) < left ? size_t(length) : left;
    memcpy(into, source->bytes + source->position, count);
    source->position += count;
    if (count < size_t(length)) source->cutShort = true;
    return int(count);  // short at the end of the file, which giflib takes as an error
}

DecodeOutcome OutcomeOfGifError(int error)
{
    return error == D_GIF_ERR_NOT_ENOUGH_MEM ? kDecodeOutOfMemory : kNotAPicture;
}

// DGifOpen reports a screen descriptor that it could not make room for as
// one it could not read (D_GIF_ERR_NO_SCRN_DSCR): the file tells them apart,
// since a descriptor (13 bytes with the signature) and the global colour
// table its flags announce are there or not.
DecodeOutcome OutcomeOfOpenError(int error, const uint8_t* bytes, size_t size)
{
    if (error != D_GIF_ERR_NO_SCRN_DSCR) return OutcomeOfGifError(error);
    const size_t kDescriptorEnd = 13;
    if (size < kDescriptorEnd) return kNotAPicture;
    uint8_t flags = bytes[10];
    size_t colourTable = flags & 0x80 ? 3 * (size_t(2) << (flags & 0x07)) : 0;
    return size >= kDescriptorEnd + colourTable ? kDecodeOutOfMemory : kNotAPicture;
}

// Reads one extension to its end; a Graphics Control Extension sets the
// transparent index of the frame that follows it.
DecodeOutcome ReadExtension(GifFileType* gif, int* transparentIndex)
{
    int code;
    GifByteType* block;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return OutcomeOfGifError(gif->Error);
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock control;
        // A control block of the wrong length says nothing usable; the
        // frame is still whole.
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) *transparentIndex = control.TransparentColor;
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return OutcomeOfGifError(gif->Error);
    }
    return kDecoded;
}

// The rows of a frame in the order the file holds them: interlaced frames
// store every 8th row from 0, every 8th from 4, every 4th from 2, then every
// 2nd from 1.
int StoredRow(int index, int height, bool interlaced)
{
    if (!interlaced) return index;
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        int rows = kStart[pass] < height ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (index < rows) return kStart[pass] + index * kStep[pass];
        index -= rows;
    }
    return -1;
}

// Puts one row of the frame's indices onto the screen, cut at its edges.
bool PlaceRow(const GifPixelType* line, int frameY, const GifImageDesc& frame, const ColorMapObject* map,
              int transparentIndex, DecodedPicture* picture)
{
    int screenY = frame.Top + frameY;
    for (int x = 0; x < frame.Width; ++x) {
        int index = line[x];
        if (index >= map->ColorCount) return false;  // a colour the file does not define
        int screenX = frame.Left + x;
        if (index == transparentIndex || screenX >= picture->width || screenY >= picture->height) continue;
        uint8_t* pixel = picture->samples + size_t(screenY) * picture->rowBytes + size_t(screenX) * 4;
        pixel[0] = map->Colors[index].Red;
        pixel[1] = map->Colors[index].Green;
        pixel[2] = map->Colors[index].Blue;
        pixel[3] = 255;
    }
    return true;
}

DecodeOutcome ReadFrame(GifFileType* gif, int transparentIndex, DecodedPicture* picture)
{
    const GifImageDesc& frame = gif->Image;
    DecodeOutcome declared = DeclaredSizeOutcome(frame.Width, frame.Height);
    if (declared != kDecoded) return declared;
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map) return kNotAPicture;  // no colours at all

    DecodeOutcome allocated = AllocateSamples(picture, gif->SWidth, gif->SHeight, kSamplesRgba, 8);
    if (allocated != kDecoded) return allocated;
    memset(picture->samples, 0, picture->rowBytes * size_t(picture->height));
    GifPixelType* line = static_cast<GifPixelType*>(malloc(size_t(frame.Width)));
    if (!line) return kDecodeOutOfMemory;

    DecodeOutcome outcome = kDecoded;
    for (int i = 0; i < frame.Height && outcome == kDecoded; ++i) {
        // giflib reads on to the frame's end after its last row, so a frame
        // cut short anywhere fails here.
        if (DGifGetLine(gif, line, frame.Width) == GIF_ERROR)
            outcome = OutcomeOfGifError(gif->Error);
        else if (!PlaceRow(line, StoredRow(i, frame.Height, frame.Interlace), frame, map, transparentIndex, picture))
            outcome = kNotAPicture;
    }
    free(line);
    return outcome;
}

// Walks the records up to the first frame, without reading any further.
DecodeOutcome ReadFirstFrame(GifFileType* gif, DecodedPicture* picture)
{
    DecodeOutcome declared = DeclaredSizeOutcome(gif->SWidth, gif->SHeight);
    if (declared != kDecoded) return declared;
    int transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return OutcomeOfGifError(gif->Error);
        if (record == EXTENSION_RECORD_TYPE) {
            DecodeOutcome extension = ReadExtension(gif, &transparentIndex);
            if (extension != kDecoded) return extension;
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_OK) return ReadFrame(gif, transparentIndex, picture);
            DecodeOutcome outcome = OutcomeOfGifError(gif->Error);
            return outcome == kNotAPicture ? DamagedOutcome(gif->Image.Width, gif->Image.Height) : outcome;
        } else {
            return kNotAPicture;  // the end of the file, or a record that is no GIF's, before any frame
        }
    }
}

}  // namespace

DecodeOutcome DecodeGif(const uint8_t* bytes, size_t size, DecodedPicture* picture)
{
    GifSource source = {bytes, size, 0, false};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadFromMemory, &error);
    DecodeOutcome outcome;
    if (gif) {
        outcome = ReadFirstFrame(gif, picture);
        DGifCloseFile(gif, &error);
    } else {
        outcome = OutcomeOfOpenError(error, bytes, size);
    }
    if (outcome == kNotAPicture && source.cutShort) outcome = kCutShort;
    if (outcome != kDecoded) FreeDecodedPicture(picture);
    return outcome;
}
