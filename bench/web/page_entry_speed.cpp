// page_entry_speed FILE ROUNDS: the page's entry (web/page_entry.cpp) built
// natively, with the tool's libraries, timed stage by stage on one picture
// file as `quorvel --fit --dither` converts it: the decoding (from the
// file's bytes in memory), the original for the card (at most 480 pixels a
// side, as the page asks for it at a device pixel ratio of 1: twice its
// box), the fit and the dither with the database. Prints one line per
// stage, "decode", "original", "fit" and "dither" followed by each round's
// milliseconds, then the FNV-1a hash of the database's pixels, which
// bench/web/speed.py compares with the page's so that both builds are known
// to have done the same work.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "page_entry.h"
#include "palm_format.h"
#include "picture_options.h"

namespace {

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: page_entry_speed FILE ROUNDS\n", stderr);
        return 2;
    }
    int rounds = atoi(argv[2]);
    std::vector<uint8_t> file;
    FILE* input = fopen(argv[1], "rb");
    if (!input) {
        perror(argv[1]);
        return 1;
    }
    uint8_t block[65536];
    for (size_t count; (count = fread(block, 1, sizeof block, input)) > 0;) file.insert(file.end(), block, block + count);
    fclose(input);

    std::vector<double> decode, original, fit, dither;
    for (int round = 0; round < rounds; ++round) {
        // The entry frees the bytes it decodes, as the page's engine hands them over.
        uint8_t* bytes = static_cast<uint8_t*>(malloc(file.size()));
        memcpy(bytes, file.data(), file.size());
        auto start = std::chrono::steady_clock::now();
        int outcome = QuorvelDecode(bytes, file.size(), kFitCrop, 0);
        decode.push_back(Since(start));
        start = std::chrono::steady_clock::now();
        if (outcome == kPageDone) outcome = QuorvelMakeOriginal(480);
        original.push_back(Since(start));
        start = std::chrono::steady_clock::now();
        if (outcome == kPageDone) outcome = QuorvelFit(kFitCrop, 255, 255, 255, 0, 0, 0);
        fit.push_back(Since(start));
        start = std::chrono::steady_clock::now();
        if (outcome == kPageDone) outcome = QuorvelMapFitted(QuorvelFitted(), 1, "photo.jpg", 0);
        dither.push_back(Since(start));
        if (outcome != kPageDone) {
            fprintf(stderr, "page_entry_speed: outcome %d\n", outcome);
            return 1;
        }
    }
    const char* names[] = {"decode", "original", "fit", "dither"};
    const std::vector<double>* times[] = {&decode, &original, &fit, &dither};
    for (int stage = 0; stage < 4; ++stage) {
        printf("%s", names[stage]);
        for (double milliseconds : *times[stage]) printf(" %.3f", milliseconds);
        printf("\n");
    }
    uint32_t hash = 2166136261u;
    for (int i = kPixelsOffset; i < QuorvelDatabaseSize(); ++i) hash = (hash ^ QuorvelDatabase()[i]) * 16777619u;
    printf("%08x\n", hash);
    QuorvelForgetPicture();
    return 0;
}
