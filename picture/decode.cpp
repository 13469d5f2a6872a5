#include "decode.h"

#include <cstring>

#include "format_decoders.h"

namespace {

bool StartsWith(const uint8_t* bytes, size_t size, const char* signature, size_t length)
{
    return size >= length && memcmp(bytes, signature, length) == 0;
}

}  // namespace

DecodeOutcome DecodePicture(const uint8_t* bytes, size_t size, FitMode fit, DecodedPicture* picture)
{
    *picture = DecodedPicture{};
    // Each signature is the format's own; a file is recognised by them
    // alone, whatever its name says.
    if (StartsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8)) return DecodePng(bytes, size, picture);
    if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) return DecodeJpeg(bytes, size, fit, picture);
    if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6))
        return DecodeGif(bytes, size, picture);
    if (StartsWith(bytes, size, "BM", 2)) return DecodeBmp(bytes, size, picture);
    return kNotAPicture;
}
