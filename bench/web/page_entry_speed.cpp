// page_entry_speed RGBA_FILE WIDTH HEIGHT ROUNDS: the page's entry
// (web/page_entry.cpp) built natively, timed on the pixels the browser
// decoded: QuorvelMakeDatabase with --fit --dither's settings (a JPEG: no alpha channel), ROUNDS
// times. Prints each round's milliseconds on one line, then the FNV-1a hash
// of the database's pixels, which bench/web/speed.py compares with the
// page's so that both builds are known to have done the same work (the
// names differ: Chromium renames a file dropped twice, "photo (1).jpg").

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "page_entry.h"
#include "palm_format.h"
#include "picture_options.h"

// The picture library's front-end hook (picture/decode.h); this program
// converts one picture at a time and decodes nothing, so lets it at once.
void AwaitMemory(size_t) {}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fputs("usage: page_entry_speed RGBA_FILE WIDTH HEIGHT ROUNDS\n", stderr);
        return 2;
    }
    int width = atoi(argv[2]), height = atoi(argv[3]), rounds = atoi(argv[4]);
    size_t size = size_t(width) * size_t(height) * 4;
    std::vector<uint8_t> pixels(size), work(size);
    FILE* file = fopen(argv[1], "rb");
    if (!file || fread(pixels.data(), 1, size, file) != size) {
        fprintf(stderr, "page_entry_speed: cannot read %zu bytes from %s\n", size, argv[1]);
        return 1;
    }
    fclose(file);

    for (int round = 0; round < rounds; ++round) {
        memcpy(work.data(), pixels.data(), size);  // the entry packs the pixels in place
        auto start = std::chrono::steady_clock::now();
        int outcome = QuorvelMakeDatabase(work.data(), width, height, "photo.jpg", kFitCrop, 255, 255, 255, 1, 0);
        auto end = std::chrono::steady_clock::now();
        if (outcome != kPageDone) {
            fprintf(stderr, "page_entry_speed: outcome %d\n", outcome);
            return 1;
        }
        printf("%s%.3f", round ? " " : "", std::chrono::duration<double, std::milli>(end - start).count());
    }
    uint32_t hash = 2166136261u;
    for (int i = kPixelsOffset; i < QuorvelDatabaseSize(); ++i) hash = (hash ^ QuorvelDatabase()[i]) * 16777619u;
    printf("\n%08x\n", hash);
    return 0;
}
