// make_bench_inputs FOLDER: writes the benchmark's input sets into FOLDER.
//   set-1, set-100, set-1000, set-10000: that many valid 160 × 160 bitmaps
//     with 8 bits per pixel, random palettes and random pixels;
//   set-mixed: 1,000 names of which 700 convert and 300 fail, 50 for each
//     way of failing (not a bitmap by name, not a bitmap by content, bad
//     size, bad number of colours, cannot be opened, cannot be created); among
//     those that convert, 124-byte headers, run-length streams, 16-colour
//     palettes, and names that are Japanese, that code page 932 cannot
//     hold, or too long for the database name;
//   palm-palette.ppm: the 230 colours of the Palm system palette, one pixel
//     each, as a map file for netpbm's pnmremap and ImageMagick's -remap.
// Each set has files.txt, its arguments one a line, relative to FOLDER, and
// converts.txt, those of them that convert; the file inputs-complete marks a
// finished run. The seeds are fixed, so every
// run and every machine gets the same bytes.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_bitmaps.h"
#include "palette.h"

namespace {

const uint64_t kSeed = 0x51756F7276656C00ull;  // "Quorvel\0"

bool WriteWholeFile(const char* path, const void* data, size_t length, mode_t mode)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        fprintf(stderr, "make_bench_inputs: cannot create %s: %s\n", path, strerror(errno));
        return false;
    }
    bool ok = write(fd, data, length) == static_cast<ssize_t>(length);
    ok = close(fd) == 0 && ok;
    if (!ok) fprintf(stderr, "make_bench_inputs: cannot write %s: %s\n", path, strerror(errno));
    return ok;
}

bool MakeFolder(const char* path)
{
    if (mkdir(path, 0777) == 0 || errno == EEXIST) return true;
    fprintf(stderr, "make_bench_inputs: cannot create the folder %s: %s\n", path, strerror(errno));
    return false;
}

// What entry i of the mixed set is; the pattern repeats every 20 entries.
enum MixedEntry { kConverts, kWrongExtension, kMissing, kReadOnlyOutput };

void MixedEntryKind(int i, BenchBitmapKind* kind, MixedEntry* entry)
{
    static const BenchBitmapKind kinds[20] = {
        kBenchPlain, kBenchPlain, kBenchPlain, kBenchPlain, kBenchPlain,
        kBenchPlain, kBenchPlain, kBenchPlain, kBenchPlain, kBenchPlain,
        kBenchLongHeader, kBenchLongHeader, kBenchRunLength, kBenchSixteenColours,
        kBenchNotBm, kBenchBadSize, kBenchBadColourCount,
        kBenchPlain, kBenchPlain, kBenchPlain,  // named .txt, missing, read-only output
    };
    *kind = kinds[i % 20];
    *entry = i % 20 == 17 ? kWrongExtension : i % 20 == 18 ? kMissing : i % 20 == 19 ? kReadOnlyOutput : kConverts;
}

// Names as people give them, on some of the files that convert: Japanese
// ("photo"), with a character that code page 932 cannot hold (a cat emoji),
// and longer than the 31 bytes of the database name.
const char* MixedNamePrefix(int i) { return i % 20 == 7 ? "\xE5\x86\x99\xE7\x9C\x9F-" : i % 20 == 8 ? "\xF0\x9F\x90\x88-" : ""; }
const char* MixedNameSuffix(int i) { return i % 20 == 6 ? "-a-name-too-long-for-a-handheld" : ""; }

// Writes `count` files into FOLDER/set-NAME and their names into its files.txt.
bool MakeSet(const char* folder, const char* name, int count, bool mixed, uint64_t seed)
{
    char setFolder[512], path[640], listPath[600], convertsPath[600];
    snprintf(setFolder, sizeof setFolder, "%s/set-%s", folder, name);
    snprintf(listPath, sizeof listPath, "%s/files.txt", setFolder);
    snprintf(convertsPath, sizeof convertsPath, "%s/converts.txt", setFolder);
    if (!MakeFolder(setFolder)) return false;
    FILE* list = fopen(listPath, "w");
    FILE* converts = fopen(convertsPath, "w");
    if (!list || !converts) {
        fprintf(stderr, "make_bench_inputs: cannot create the lists in %s: %s\n", setFolder, strerror(errno));
        if (list) fclose(list);
        if (converts) fclose(converts);
        return false;
    }

    static uint8_t file[kBenchBitmapCapacity];
    uint64_t random = seed;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        BenchBitmapKind kind = kBenchPlain;
        MixedEntry entry = kConverts;
        if (mixed) MixedEntryKind(i, &kind, &entry);
        size_t length = BuildBenchBitmap(kind, &random, file);

        char fileName[96];
        snprintf(fileName, sizeof fileName, "%sq%05d%s.%s", mixed ? MixedNamePrefix(i) : "", i + 1,
                 mixed ? MixedNameSuffix(i) : "", entry == kWrongExtension ? "txt" : "bmp");
        snprintf(path, sizeof path, "%s/%s", setFolder, fileName);
        fprintf(list, "set-%s/%s\n", name, fileName);
        bool failsACheck = kind == kBenchNotBm || kind == kBenchBadSize || kind == kBenchBadColourCount;
        if (entry == kConverts && !failsACheck) fprintf(converts, "set-%s/%s\n", name, fileName);
        if (entry != kMissing) ok = WriteWholeFile(path, file, length, 0644);
        if (entry == kReadOnlyOutput) {
            snprintf(path, sizeof path, "%s/q%05d.pdb", setFolder, i + 1);  // plain name: index 19 of 20
            ok = ok && WriteWholeFile(path, "", 0, 0444) && chmod(path, 0444) == 0;
        }
    }
    ok = fclose(list) == 0 && ok;
    ok = fclose(converts) == 0 && ok;
    return ok;
}

// A binary PPM of 230 × 1 pixels: entries 0–229 of the Palm palette (230–255
// repeat black).
bool MakePaletteMap(const char* folder)
{
    char path[600];
    snprintf(path, sizeof path, "%s/palm-palette.ppm", folder);
    uint8_t image[32 + 3 * kFirstUnused];
    int headerLength = snprintf(reinterpret_cast<char*>(image), 32, "P6\n%d 1\n255\n", kFirstUnused);
    for (int i = 0; i < kFirstUnused; ++i) {
        image[headerLength + 3 * i + 0] = PalmSystemPalette[i].red;
        image[headerLength + 3 * i + 1] = PalmSystemPalette[i].green;
        image[headerLength + 3 * i + 2] = PalmSystemPalette[i].blue;
    }
    return WriteWholeFile(path, image, headerLength + 3 * kFirstUnused, 0644);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: make_bench_inputs FOLDER\n", stderr);
        return 2;
    }
    const char* folder = argv[1];
    bool ok = MakeFolder(folder) && MakePaletteMap(folder) &&
              MakeSet(folder, "1", 1, false, kSeed + 1) &&
              MakeSet(folder, "100", 100, false, kSeed + 100) &&
              MakeSet(folder, "1000", 1000, false, kSeed + 1000) &&
              MakeSet(folder, "10000", 10000, false, kSeed + 10000) &&
              MakeSet(folder, "mixed", 1000, true, kSeed + 2);
    // Written last, so that an interrupted run is made again from scratch.
    char stampPath[600];
    snprintf(stampPath, sizeof stampPath, "%s/inputs-complete", folder);
    return ok && WriteWholeFile(stampPath, "", 0, 0644) ? 0 : 1;
}
