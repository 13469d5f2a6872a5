#include "convert_picture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bmp_format.h"
#include "byte_order.h"
#include "convert.h"
#include "database_file.h"
#include "decode.h"
#include "fit.h"
#include "outcome_log.h"
#include "outcome_texts.h"
#include "palette_mapping.h"
#include "picture_paths.h"
#include "picture_pipeline.h"
#include "preview.h"

namespace {

void ShowOutOfMemory() { ShowAlert(kAlertOutOfMemory, kAlertTopmost); }

MapColoursFunction BitmapMapping(const PictureOptions& options)
{
    return options.dither ? DitherBitmapColours : MapToPalmColours;
}

// A file that the exact conversion converts: named .bmp (in any case), and
// its first bytes, zero-filled past the file's end as that conversion reads
// them, "BM", 160 × 160, 8 bits per pixel.
bool IsExactBitmap(const char* path, const uint8_t headers[kBmpHeadersSize])
{
    if (!HasBitmapExtension(path)) return false;
    if (headers[kBfType] != 'B' || headers[kBfType + 1] != 'M') return false;
    return static_cast<int32_t>(GetLittle32(headers + kBiWidth)) == kBitmapWidth &&
           static_cast<int32_t>(GetLittle32(headers + kBiHeight)) == kBitmapHeight &&
           GetLittle16(headers + kBiBitCount) == kBitsPerPixel;
}

// A square given with the fit that the picture does not hold: the line, and
// what the picture does hold, for the user to choose again.
void ReportSquareOutside(const char* path, const DecodedPicture& picture, const PictureSquare& square)
{
    LogOutcome(kLineBadSize, path);
    int width, height;
    UprightSize(picture, &width, &height);
    char message[160];
    snprintf(message, sizeof message, "--square=%d,%d,%d does not lie inside the picture, %d x %d upright",
             square.left, square.top, square.side, width, height);
    ShowAlert(message, 0);
}

// The spine of the picture path: the file's bytes decoded (and freed),
// made 160 × 160 through the picture's colour profile, and mapped to the
// palette into `indices`. False, with the line or the alert given, when it
// cannot.
bool MakePalmPixels(const char* path, uint8_t* bytes, size_t size, const PictureOptions& options,
                    uint8_t indices[kPixelBytes])
{
    DecodedPicture picture;
    DecodeOutcome decoded = DecodePictureBytes(bytes, size, options, &picture);
    if (decoded == kDecodeOutOfMemory) {
        ShowOutOfMemory();
        return false;
    }
    if (decoded != kDecoded) {
        LogOutcome(DecodeFailureLine(decoded), path);
        return false;
    }
    LinearColour* fitted = static_cast<LinearColour*>(malloc(sizeof(LinearColour) * kFittedPixels));
    FitOutcome fit = fitted ? FitDecodedPicture(picture, options, fitted) : kFitOutOfMemory;
    if (fit == kFitSquareOutside) ReportSquareOutside(path, picture, options.square);
    FreeDecodedPicture(&picture);
    bool made = fit == kFitDone && MapToPalm(fitted, options.dither, indices);
    free(fitted);
    if (fit != kFitSquareOutside && !made) ShowOutOfMemory();
    return made;
}

// Whether a square given with the fit leaves a bitmap for the exact
// conversion whole: none, or the whole 160 × 160.
bool TakesWholeBitmap(const PictureSquare& square)
{
    return square.side == kCentredSquareSide || (square.left == 0 && square.top == 0 && square.side == kBitmapWidth);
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

    // Whether the exact conversion takes the file is decided from its first
    // bytes alone, before anything else of it is read.
    uint8_t headers[kBmpHeadersSize] = {};
    ReadBytes(input, headers, sizeof headers);
    if (IsExactBitmap(path, headers) && TakesWholeBitmap(options.square)) {
        if (databaseIsInput) {
            CloseFile(input);
            LogOutcome(kLineCannotCreate, paths.database);
            return false;
        }
        return ConvertOpenBitmap(input, headers, path, paths.database, paths.name, BitmapMapping(options));
    }

    if (!SeekTo(input, 0)) {
        CloseFile(input);
        LogOutcome(kLineCannotOpen, path);
        return false;
    }
    uint8_t* bytes;
    size_t size;
    WholeFileOutcome read = ReadWholeFile(input, kMaxPictureFileBytes, &bytes, &size);
    CloseFile(input);
    if (read == kWholeFileTooLarge) {
        LogOutcome(kLineBadSize, path);
        return false;
    }
    if (read == kWholeFileOutOfMemory) {
        ShowOutOfMemory();
        return false;
    }
    uint8_t* indices = static_cast<uint8_t*>(malloc(kPixelBytes));
    if (!indices) {
        free(bytes);
        ShowOutOfMemory();
        return false;
    }
    bool written = false;
    if (MakePalmPixels(path, bytes, size, options, indices)) {
        written = !databaseIsInput && WriteBitmapDatabase(paths.database, paths.name, indices);
        LogOutcome(written ? kLineDone : kLineCannotCreate, written ? path : paths.database);
    }
    free(indices);
    return written;
}

// Whether `otherPath` names the input file itself.
bool NamesInput(const char* inputPath, const char* otherPath)
{
    FileHandle input = OpenForReading(inputPath);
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

const size_t kFirstCapacity = size_t(1) << 20;

// The most asked of ReadBytes in one call: its count is 32 bits, and a
// gigabyte stays within what each platform's read takes at once (Linux's
// read() moves at most 2 GiB less a page). The picture path's cap never
// reaches it; ReadWholeFile takes any cap.
const uint32_t kMostReadAtOnce = uint32_t(1) << 30;

}  // namespace

void ConvertPictureFile(const char* path, const PictureOptions& options, PreviewFailureFunction previewFailed)
{
    PicturePaths paths;
    bool written;
    if (options.fit == kFitNone) {
        written = ConvertBitmapFileWith(path, BitmapMapping(options));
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

// The seam has no call for a file's size, so the buffer grows as the bytes
// arrive, doubling; large blocks grow by remapping pages, not by copying.
WholeFileOutcome ReadWholeFile(FileHandle file, size_t cap, uint8_t** bytes, size_t* size)
{
    uint8_t* buffer = nullptr;
    size_t capacity = 0, got = 0;
    for (;;) {
        if (got == capacity) {
            // One byte beyond the cap tells a file of exactly the cap from a longer one.
            if (capacity > cap) {
                free(buffer);
                return kWholeFileTooLarge;
            }
            size_t grown = capacity == 0 ? kFirstCapacity : capacity * 2;
            if (grown > cap + 1) grown = cap + 1;
            uint8_t* larger = AwaitMemory(grown - capacity) ? static_cast<uint8_t*>(realloc(buffer, grown)) : nullptr;
            if (!larger) {
                free(buffer);
                return kWholeFileOutOfMemory;
            }
            buffer = larger;
            capacity = grown;
        }
        uint32_t wanted = capacity - got > kMostReadAtOnce ? kMostReadAtOnce : static_cast<uint32_t>(capacity - got);
        uint32_t arrived = ReadBytes(file, buffer + got, wanted);
        got += arrived;
        if (arrived < wanted) break;
    }
    if (got == 0) {
        free(buffer);
        buffer = nullptr;
    }
    *bytes = buffer;
    *size = got;
    return kWholeFileRead;
}
