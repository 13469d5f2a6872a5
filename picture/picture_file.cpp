/*
 * Takes one picture path to a Palm database and, when asked, to a preview made from that database.
 * Without a fit, the path goes straight to ConvertBitmapFileWith. With one, the file is read
 * whole; a bitmap already in the exact form is then handed to that same function, while other
 * bytes are decoded, fitted and mapped to indices that are written from here. The preview step
 * runs last and only after a successful conversion, because it reads the written database.
 */
#include "picture_file.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "bitmap_dither.h"
#include "bmp_format.h"
#include "byte_order.h"
#include "convert.h"
#include "database_file.h"
#include "decode.h"
#include "dither.h"
#include "file_io.h"
#include "fit.h"
#include "outcome_log.h"
#include "outcome_texts.h"
#include "picture_paths.h"
#include "preview.h"
#include "whole_file.h"

namespace {

void ShowOutOfMemory() { ShowAlert(kAlertOutOfMemory, kAlertTopmost); }

MapColoursFunction BitmapMapping(const PictureOptions& options)
{
    return options.dither ? DitherBitmapColours : MapToPalmColours;
}

// Whether `otherPath` names the input file itself.
bool NamesInput(const char* inputPath, const char* otherPath)
{
    FileHandle input = OpenForReading(inputPath);
    // An input that cannot be opened counts as a different file, so the caller goes on to write
    // the preview.
    if (input == kNoFile) return false;
    bool same = IsSameFile(input, otherPath);
    CloseFile(input);
    return same;
}

void WritePreviewOf(const char* inputPath, const PicturePaths& paths, PreviewFailureFunction previewFailed)
{
    // A preview never replaces the input, even one linked under its name.
    if (NamesInput(inputPath, paths.preview) || !WritePreview(paths.database, paths.preview))
        previewFailed(paths.preview);
}

// A file that the exact conversion converts: named .bmp (in any case), "BM",
// 160 × 160, 8 bits per pixel.
bool IsExactBitmap(const char* path, const uint8_t* bytes, size_t size)
{
    size_t length = strlen(path);
    // The length test comes first so that path + length - 4 never points before the string:
    // "a.bmp" has length 5 and is compared from offset 1.
    if (length < 4 || strcasecmp(path + length - 4, ".bmp") != 0) return false;
    // The size test must stay ahead of the header reads, here and below, which do no bounds check
    // of their own.
    if (size < kBmpHeadersSize || bytes[kBfType] != 'B' || bytes[kBfType + 1] != 'M') return false;
    // The cast makes a top-down bitmap's height negative: -160 is not 160, so such a file goes to
    // the decoders instead.
    return static_cast<int32_t>(GetLittle32(bytes + kBiWidth)) == kBitmapWidth &&
           static_cast<int32_t>(GetLittle32(bytes + kBiHeight)) == kBitmapHeight &&
           GetLittle16(bytes + kBiBitCount) == kBitsPerPixel;
}

const char* DecodeFailureLine(DecodeOutcome outcome)
{
    return outcome == kPictureTooLarge ? kLineBadSize : kLineNotABitmap;
}

// Decodes, fits and maps the file's bytes into `indices`; false, with the
// line or the alert given, when it cannot.
bool MakePalmPixels(const char* path, const uint8_t* bytes, size_t size, const PictureOptions& options,
                    uint8_t indices[kPixelBytes])
{
    DecodedPicture picture;
    DecodeOutcome decoded = DecodePicture(bytes, size, options.fit, &picture);
    // Tested before the other failures because it gets the alert, not a log line.
    if (decoded == kDecodeOutOfMemory) {
        ShowOutOfMemory();
        return false;
    }
    if (decoded != kDecoded) {
        LogOutcome(DecodeFailureLine(decoded), path);
        return false;
    }
    LinearColour* fitted = static_cast<LinearColour*>(malloc(sizeof(LinearColour) * kFittedPixels));
    bool made = fitted && FitPicture(picture, options.fit, options.background, fitted);
    // Freed whether or not the fit worked, and before the mapping, which needs only the fitted
    // pixels, so both are not held while the dither runs.
    FreeDecodedPicture(&picture);
    if (made) {
        if (options.dither)
            made = DitherToPalmColours(fitted, indices);
        else
            MapToNearestPalmColours(fitted, indices);
    }
    free(fitted);
    // One alert serves a failed allocation, fit or dither.
    if (!made) ShowOutOfMemory();
    return made;
}

// --fit: any picture. Returns whether the database was written.
bool ConvertAnyPicture(const char* path, const PictureOptions& options, const PicturePaths& paths)
{
    FileHandle input = OpenForReading(path);
    if (input == kNoFile) {
        LogOutcome(kLineCannotOpen, path);
        return false;
    }
    // Compared by the files themselves, so that a database name linked to
    // the input (or the input itself, a PNG named x.pdb) is never written.
    bool databaseIsInput = IsSameFile(input, paths.database);
    uint8_t* bytes;
    size_t size;
    WholeFileOutcome read = ReadWholeFile(input, kMaxPictureFileBytes, &bytes, &size);
    // Closed before the path is handed on or the database is written.
    CloseFile(input);
    if (read == kWholeFileTooLarge) {
        LogOutcome(kLineBadSize, path);
        return false;
    }
    if (read == kWholeFileOutOfMemory) {
        ShowOutOfMemory();
        return false;
    }

    if (IsExactBitmap(path, bytes, size)) {
        // ConvertBitmapFileWith gets only the path, so these bytes have no further use.
        free(bytes);
        if (databaseIsInput) {
            LogOutcome(kLineCannotCreate, paths.database);
            return false;
        }
        return ConvertBitmapFileWith(path, BitmapMapping(options));
    }

    uint8_t* indices = static_cast<uint8_t*>(malloc(kPixelBytes));
    if (!indices) {
        free(bytes);
        ShowOutOfMemory();
        return false;
    }
    bool mapped = MakePalmPixels(path, bytes, size, options, indices);
    free(bytes);
    bool written = false;
    if (mapped) {
        written = !databaseIsInput && WriteBitmapDatabase(paths.database, paths.name, indices);
        // When mapping failed, MakePalmPixels has already reported it; logging here too would give
        // two outcomes for one file.
        LogOutcome(written ? kLineDone : kLineCannotCreate, written ? path : paths.database);
    }
    free(indices);
    return written;
}

}  // namespace

void ConvertPictureFile(const char* path, const PictureOptions& options, PreviewFailureFunction previewFailed)
{
    PicturePaths paths;
    bool written;
    if (options.fit == kFitNone) {
        written = ConvertBitmapFileWith(path, BitmapMapping(options));
        // Paths are made only for a preview here, so this return has nothing to free.
        if (!written || !options.preview) return;
        if (!MakeBitmapPaths(path, &paths)) {
            ShowOutOfMemory();
            return;
        }
    } else {
        bool noFileName;
        if (!MakePicturePaths(path, &paths, &noFileName)) {
            if (noFileName)
                LogOutcome(kLineOddFileName, path);
            else
                ShowOutOfMemory();
            return;
        }
        written = ConvertAnyPicture(path, options, paths);
    }
    if (written && options.preview) WritePreviewOf(path, paths, previewFailed);
    FreePicturePaths(&paths);
}
