// libFuzzer target: DecodePicture on arbitrary bytes, for each fit, and each
// picture decoded for a fit then fitted by FitPicture, checked against what
// every decoding and fitting must keep to whatever the bytes are:
//   - a decoded picture within the size cap, its samples as large as its
//     shrink gives (none but a JPEG's, none for kFitNone), rows as long as
//     the layout and depth make them, an orientation of 1-8, a profile and
//     its size together; any other outcome leaves the picture empty;
//   - the same outcome for every fit, which changes only the shrink;
//   - every sample byte read (so that the sanitizers see a buffer shorter
//     than the picture claims), and the same samples from a second decoding
//     whose allocations start out filled with other bytes, so that a sample
//     the decoder never sets shows;
//   - a fitted picture within 0 … 1 in every component (NaN is not), and the
//     same from both decodings, each fitted with the allocations filled as
//     for its decoding, so that a value the fitting never sets shows too.
// Then the whole picture path on the bytes as a file (ConvertPictureFile:
// the exact-bitmap decision, the same-file checks, the fit, the nearest
// colours or the dither, the database):
//   - exactly one outcome line, naming the input (or the database for
//     作成できない), or the memory alert alone;
//   - a database only after the done line: 25,704 bytes, named after the
//     stem, the constant header bytes, palette entries below 230;
//   - when the database's name is a second name of the input, no database
//     and the input unchanged; no other file in the folder.
// The fitting costs far more than a decoding of the small pictures the
// fuzzer makes, so each input is fitted one way only (crop or pad, by its
// length), and only up to kMostFittedSamples samples: the fitting runs the
// same code whatever the size. Only a JPEG is decoded for every fit. The
// whole path runs on pictures of up to kMostWholePathSamples, and the dither,
// which costs a hundred times a fitting and runs the same loops over the 160
// x 160 pixels whatever the input, on one input in 512.
// A broken rule aborts with a message, which libFuzzer keeps as a crash.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "colour_profile.h"
#include "convert.h"
#include "convert_picture.h"
#include "fuzz_checks.h"
#include "outcome_texts.h"
#include "palette.h"
#include "palm_format.h"
#include "palm_golden.h"
#include "decode.h"
#include "fit.h"

namespace {

// What the decoders' allocations are filled with (the fuzzer's own binary
// is linked with malloc wrapped); large blocks are left as they come, since
// filling them would only slow every run down.
uint8_t g_fill = 0xA5;
const size_t kMostFilled = 1 << 20;
const int64_t kMostFittedSamples = 1 << 20;
const int64_t kMostWholePathSamples = 1 << 16;

bool IsEmpty(const DecodedPicture& picture)
{
    DecodedPicture empty = {};
    return memcmp(&picture, &empty, sizeof picture) == 0;
}

// As the library counts them, but a layout none of the five is itself a broken rule.
int CheckedSamplesPerPixel(SampleLayout layout)
{
    switch (layout) {
    case kSamplesGrey: return 1;
    case kSamplesGreyAlpha: return 2;
    case kSamplesRgb: return 3;
    case kSamplesRgba:
    case kSamplesCmyk: return 4;
    }
    Broken("layout %d is none of the five", int(layout));
}

// A stored side shrunk to `eighths` / 8, as libjpeg rounds it: up.
int64_t Shrunk(int side, int eighths) { return (int64_t(side) * eighths + 7) / 8; }

void CheckPicture(const DecodedPicture& picture, FitMode fit)
{
    if (!PictureSizeAllowed(picture.storedWidth, picture.storedHeight))
        Broken("stored size %d x %d beyond the cap", picture.storedWidth, picture.storedHeight);
    int eighths = picture.scaleEighths;
    if (eighths != 1 && eighths != 2 && eighths != 4 && eighths != 8) Broken("scale %d / 8", eighths);
    if (fit == kFitNone && eighths != 8) Broken("shrunk to %d / 8 without a fit", eighths);
    if (picture.width != Shrunk(picture.storedWidth, eighths) || picture.height != Shrunk(picture.storedHeight, eighths))
        Broken("%d x %d samples for %d x %d stored at %d / 8", picture.width, picture.height, picture.storedWidth,
               picture.storedHeight, eighths);
    if (picture.bitsPerSample != 8 && picture.bitsPerSample != 16) Broken("%d bits a sample", picture.bitsPerSample);
    size_t rowBytes = size_t(picture.width) * size_t(CheckedSamplesPerPixel(picture.layout)) * size_t(picture.bitsPerSample / 8);
    if (picture.rowBytes != rowBytes) Broken("rows of %zu bytes, %zu expected", picture.rowBytes, rowBytes);
    if (!picture.samples) Broken("no samples");
    if (picture.cmykInverted && picture.layout != kSamplesCmyk) Broken("inverted CMYK in another layout");
    if (picture.orientation < 1 || picture.orientation > 8) Broken("orientation %d", picture.orientation);
    if ((picture.iccProfile == nullptr) != (picture.iccProfileSize == 0)) Broken("a profile without its size");
}

// Reads every byte, so that a short buffer shows.
uint64_t Checksum(const uint8_t* bytes, size_t size)
{
    uint64_t sum = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) sum = (sum ^ bytes[i]) * 1099511628211ull;
    return sum;
}

void CheckSameDecoding(const DecodedPicture& first, const DecodedPicture& second)
{
    if (first.width != second.width || first.height != second.height || first.layout != second.layout ||
        first.bitsPerSample != second.bitsPerSample || first.scaleEighths != second.scaleEighths ||
        first.orientation != second.orientation || first.cmykInverted != second.cmykInverted ||
        first.iccProfileSize != second.iccProfileSize)
        Broken("a second decoding gave another picture");
    size_t bytes = first.rowBytes * size_t(first.height);
    if (Checksum(first.samples, bytes) != Checksum(second.samples, bytes) ||
        memcmp(first.samples, second.samples, bytes) != 0)
        Broken("a second decoding gave other samples: one the decoder does not set");
    if (first.iccProfileSize && memcmp(first.iccProfile, second.iccProfile, first.iccProfileSize) != 0)
        Broken("a second decoding gave another profile");
}

DecodeOutcome DecodeFilled(const uint8_t* data, size_t size, FitMode fit, uint8_t fill, DecodedPicture* picture)
{
    g_fill = fill;
    DecodeOutcome outcome = DecodePicture(data, size, fit, picture);
    if (outcome != kDecoded && !IsEmpty(*picture)) Broken("outcome %d left the picture filled", int(outcome));
    if (outcome == kDecoded) CheckPicture(*picture, fit);
    return outcome;
}

void FitFilled(const DecodedPicture& picture, FitMode fit, const uint8_t background[3], uint8_t fill,
               LinearColour fitted[kFittedPixels])
{
    g_fill = fill;
    ColourProfile profile;
    ProfileOutcome opened = OpenColourProfile(picture, &profile);
    if (opened == kProfileOutOfMemory) Broken("the colour profile ran out of memory");
    ProfileConversion conversion = ConversionOf(profile);
    bool fittedWhole =
        FitPicture(picture, opened == kProfileOpened ? &conversion : nullptr, fit, kCentredSquare, background, fitted);
    CloseColourProfile(&profile);
    if (!fittedWhole) Broken("the fitting ran out of memory");
    for (int i = 0; i < kFittedPixels; ++i)
        for (float component : {fitted[i].red, fitted[i].green, fitted[i].blue})
            if (!(component >= 0 && component <= 1)) Broken("fitted pixel %d has a component %g", i, double(component));
}

void CheckFitting(const DecodedPicture& first, const DecodedPicture& second, FitMode fit, const uint8_t background[3])
{
    if (int64_t(first.width) * first.height > kMostFittedSamples) return;
    static LinearColour firstFitted[kFittedPixels], secondFitted[kFittedPixels];
    FitFilled(first, fit, background, 0xA5, firstFitted);
    FitFilled(second, fit, background, 0x5A, secondFitted);
    if (memcmp(firstFitted, secondFitted, sizeof firstFitted) != 0)
        Broken("the two decodings fitted differently: a value the fitting does not set");
}

// ---- The whole picture path on the bytes as a file.

std::vector<std::string> g_lines;
int g_alerts = 0;
std::string g_folder;

void RemoveFolder()
{
    DIR* dir = opendir(g_folder.c_str());
    if (dir) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') unlink((g_folder + "/" + entry->d_name).c_str());
        closedir(dir);
    }
    rmdir(g_folder.c_str());
}

size_t FolderSize()
{
    size_t count = 0;
    DIR* dir = opendir(g_folder.c_str());
    if (!dir) Broken("cannot list %s", g_folder.c_str());
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

std::string Line(const char* format, const std::string& path)
{
    char line[1024];
    snprintf(line, sizeof line, format, path.c_str());
    return line;
}

// The input in a file of its own, named .bmp when its first byte is even (so
// that the exact conversion may take it), and for one input in eight with
// its database's name linked to it.
void CheckWholePath(const uint8_t* data, size_t size, FitMode fit, const uint8_t background[3])
{
    bool asBitmap = size > 0 && data[0] % 2 == 0;
    std::string input = g_folder + (asBitmap ? "/fuzz.bmp" : "/fuzz.png");
    std::string database = g_folder + "/fuzz.pdb";
    int fd = open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || (size > 0 && write(fd, data, size) != ssize_t(size)) || close(fd) != 0)
        Broken("cannot write the input file");
    uint64_t hash = Checksum(data, size);
    bool linked = hash % 8 == 3;
    if (linked && link(input.c_str(), database.c_str()) != 0) Broken("cannot link the database's name to the input");
    PictureOptions options = {fit, {background[0], background[1], background[2]}, hash % 512 == 5, false, kCentredSquare};

    g_lines.clear();
    g_alerts = 0;
    ConvertPictureFile(input.c_str(), options, nullptr);

    std::vector<uint8_t> after, written;
    if (!ReadWhole(input, &after) || after.size() != size || (size > 0 && memcmp(after.data(), data, size) != 0))
        Broken("the input file changed");
    bool hasDatabase = !linked && ReadWhole(database, &written);
    if (FolderSize() != (linked || hasDatabase ? 2u : 1u)) Broken("files other than the input and its database appeared");
    if (g_alerts == 1) {
        if (!g_lines.empty()) Broken("a line came with the memory alert");
        if (hasDatabase) Broken("a database was written despite the memory alert");
    } else {
        if (g_lines.size() != 1) Broken("%zu lines for one file", g_lines.size());
        const std::string& line = g_lines[0];
        if (line == Line(kLineDone, input)) {
            if (linked) Broken("done, with the database's name linked to the input");
            if (written.size() != size_t(kPalmFileSize)) Broken("the database has %zu bytes", written.size());
            const uint8_t name[kDatabaseNameSize] = {'f', 'u', 'z', 'z'};
            if (memcmp(written.data(), name, sizeof name) != 0) Broken("the name field is not the stem");
            if (memcmp(written.data() + 32, kConstantHeaderBytes, sizeof kConstantHeaderBytes) != 0)
                Broken("bytes 32-103 differ from the constant header");
            for (size_t i = kPixelsOffset; i < written.size(); ++i)
                if (written[i] >= kFirstUnused) Broken("pixel %zu is entry %d", i, written[i]);
        } else {
            bool known = line == Line(kLineCannotCreate, database);
            for (const char* format : {kLineNotABitmap, kLineCannotOpen, kLineBadSize, kLineBadColourCount})
                known = known || line == Line(format, input);
            if (!known) Broken("an unknown line: %s", line.c_str());
            if (hasDatabase) Broken("a database came with the line %s", line.c_str());
        }
    }
    unlink(input.c_str());
    unlink(database.c_str());
}

}  // namespace

void AppendLog(const char* text) { g_lines.push_back(text); }

void ShowAlert(const char* text, unsigned style)
{
    if (strcmp(text, kAlertOutOfMemory) != 0 || style != kAlertTopmost) Broken("an alert other than exhausted memory");
    ++g_alerts;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvel-picture-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) Broken("cannot make a temporary folder");
    g_folder = pattern;
    atexit(RemoveFolder);
    return 0;
}

extern "C" void* __real_malloc(size_t size);

extern "C" void* __wrap_malloc(size_t size)
{
    void* block = __real_malloc(size);
    if (block && size <= kMostFilled) memset(block, g_fill, size);
    return block;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeOutcome unfitted = kDecoded;
    int64_t fittedSamples = 0;
    FitMode fitted = size % 2 ? kFitCrop : kFitPad;
    // Any background will do; taken from the input, the fuzzer varies it too.
    const uint8_t background[3] = {size ? data[0] : uint8_t(0), size ? data[size / 2] : uint8_t(0),
                                   size ? data[size - 1] : uint8_t(0)};
    // Only a JPEG decoder shrinks for a fit; the others decode alike for all.
    bool jpeg = size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    for (FitMode fit : {kFitNone, kFitCrop, kFitPad}) {
        if (!jpeg && fit != kFitNone && fit != fitted) continue;
        DecodedPicture first, second;
        DecodeOutcome outcome = DecodeFilled(data, size, fit, 0xA5, &first);
        if (fit == kFitNone) unfitted = outcome;
        if (outcome != unfitted && outcome != kDecodeOutOfMemory && unfitted != kDecodeOutOfMemory)
            Broken("outcome %d with fit %d, %d without", int(outcome), int(fit), int(unfitted));
        if (outcome != kDecoded) continue;
        if (DecodeFilled(data, size, fit, 0x5A, &second) != kDecoded) Broken("a second decoding failed");
        CheckSameDecoding(first, second);
        if (fit == fitted) {
            CheckFitting(first, second, fit, background);
            fittedSamples = int64_t(first.width) * first.height;
        }
        FreeDecodedPicture(&first);
        FreeDecodedPicture(&second);
        if (!IsEmpty(first)) Broken("FreeDecodedPicture left the picture filled");
    }
    // The whole path decodes and fits once more, which for a large picture
    // only repeats what was checked above: small pictures, or none decoded.
    if (fittedSamples <= kMostWholePathSamples && unfitted != kPictureTooLarge)
        CheckWholePath(data, size, fitted, background);
    return 0;
}
