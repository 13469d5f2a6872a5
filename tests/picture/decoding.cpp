/*
 * Runs DecodePicture for the tests and turns its result into plain values they can compare. Decode
 * hands the outcome and picture to TakeDecoding, which notes whether the fields are empty before
 * anything else, then copies a decoded picture and frees it. SampleAt reads from that copy, which
 * holds rows top down without padding.
 */
#include "decoding.h"

#include <cstring>

// Compared field by field, as padding bytes may still hold Decode's fill.
static bool IsEmpty(const DecodedPicture& picture)
{
    return picture.width == 0 && picture.height == 0 && picture.scaleEighths == 0 && picture.storedWidth == 0 &&
           picture.storedHeight == 0 && picture.layout == kSamplesGrey && picture.bitsPerSample == 0 &&
           !picture.cmykInverted && !picture.samples && picture.rowBytes == 0 && !picture.iccProfile &&
           picture.iccProfileSize == 0 && picture.orientation == 0;
}

Decoding Decode(const Bytes& file, FitMode fit, int squareSide)
{
    DecodedPicture picture;
    memset(&picture, 0xA5, sizeof picture);  // DecodePicture must set every field
    DecodeOutcome outcome = DecodePicture(file.data(), file.size(), fit, &picture, squareSide);
    return TakeDecoding(outcome, &picture);
}

Decoding TakeDecoding(DecodeOutcome outcome, DecodedPicture* taken)
{
    const DecodedPicture& picture = *taken;
    Decoding decoding = {};
    decoding.outcome = outcome;
    decoding.leftEmpty = IsEmpty(picture);
    // A failed decoding is neither copied nor freed, so its samples stay empty.
    if (decoding.outcome != kDecoded) return decoding;

    decoding.width = picture.width;
    decoding.height = picture.height;
    decoding.scaleEighths = picture.scaleEighths;
    decoding.storedWidth = picture.storedWidth;
    decoding.storedHeight = picture.storedHeight;
    decoding.layout = picture.layout;
    decoding.bitsPerSample = picture.bitsPerSample;
    decoding.cmykInverted = picture.cmykInverted;
    decoding.orientation = picture.orientation;
    decoding.channels = SamplesPerPixel(picture.layout);
    int bytesPerSample = picture.bitsPerSample / 8;
    for (int y = 0; y < picture.height; ++y) {
        // Rows are rowBytes apart, which may be more than their samples take.
        const uint8_t* row = picture.samples + size_t(y) * picture.rowBytes;
        for (int i = 0; i < picture.width * decoding.channels; ++i) {
            uint32_t value = row[i];
            if (bytesPerSample == 2) {
                uint16_t wide;  // in the host's order
                // memcpy, because the row need not be aligned for 16-bit reads.
                memcpy(&wide, row + 2 * i, 2);
                value = wide;
            }
            decoding.samples.push_back(value);
        }
    }
    if (picture.iccProfile) decoding.iccProfile.assign(picture.iccProfile, picture.iccProfile + picture.iccProfileSize);
    FreeDecodedPicture(taken);
    return decoding;
}

uint32_t SampleAt(const Decoding& decoding, int x, int y, int channel)
{
    // In an RGB picture 13 wide, channel 1 of pixel (2, 1) is at (13 + 2) * 3 + 1 = 46.
    return decoding.samples[(size_t(y) * decoding.width + x) * decoding.channels + channel];
}
