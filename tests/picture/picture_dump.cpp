// Prints what DecodePicture makes of a file, for the comparison with other
// readers (tests/interop/picture_decoders_test.py) and of the native build
// with the page's (tests/web/decoders_test.py):
//     picture_dump FILE [none|crop|pad [OUTPUT]]
// One line "outcome width height layout bitsPerSample scaleEighths
// storedWidth storedHeight orientation iccProfileSize cmykInverted", then,
// once decoded, the samples: rows without padding, 16-bit samples
// little-endian. Into OUTPUT when given, else to the standard output
// (which emscripten's Node.js build does not write byte for byte).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: picture_dump FILE [none|crop|pad [OUTPUT]]\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (!file) {
        perror(argv[1]);
        return 2;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t count;
    while ((count = fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + count);
    fclose(file);

    FitMode fit = kFitNone;
    if (argc > 2 && strcmp(argv[2], "crop") == 0) fit = kFitCrop;
    if (argc > 2 && strcmp(argv[2], "pad") == 0) fit = kFitPad;
    FILE* out = argc > 3 ? fopen(argv[3], "wb") : stdout;
    if (!out) {
        perror(argv[3]);
        return 2;
    }
    DecodedPicture picture;
    DecodeOutcome outcome = DecodePicture(bytes.data(), bytes.size(), fit, &picture);
    fprintf(out, "%d %d %d %d %d %d %d %d %d %zu %d\n", int(outcome), picture.width, picture.height, int(picture.layout),
           picture.bitsPerSample, picture.scaleEighths, picture.storedWidth, picture.storedHeight, picture.orientation,
           picture.iccProfileSize, int(picture.cmykInverted));
    for (int y = 0; y < picture.height; ++y) fwrite(picture.samples + size_t(y) * picture.rowBytes, 1, picture.rowBytes, out);
    FreeDecodedPicture(&picture);
    return fclose(out) == 0 ? 0 : 2;
}
