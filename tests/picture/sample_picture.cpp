/*
 * Builds a DecodedPicture over samples computed by a callback. The picture only points into the
 * vectors of its SamplePicture, which must outlive it and keep their size.
 */
#include "sample_picture.h"

#include <cstring>

void MakeSamplePicture(int width, int height, SampleLayout layout, int bitsPerSample, const SampleValue& value,
                       SamplePicture* made)
{
    int count = SamplesPerPixel(layout), bytes = bitsPerSample / 8;
    size_t rowBytes = static_cast<size_t>(width) * count * bytes + 3;  // rows need not be packed
    made->samples.assign(rowBytes * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < count; ++k) {
                uint8_t* sample = &made->samples[y * rowBytes + (static_cast<size_t>(x) * count + k) * bytes];
                int v = value(x, y, k);
                if (bytes == 1) {
                    *sample = static_cast<uint8_t>(v);
                } else {
                    uint16_t wide = static_cast<uint16_t>(v);
                    // With 16-bit samples the 3 spare bytes start every other row at an odd offset
                    // (a 3-pixel RGB row takes 18 + 3 = 21 bytes), so the value is copied, not
                    // stored through a uint16_t pointer.
                    memcpy(sample, &wide, 2);
                }
            }
    DecodedPicture& picture = made->picture;
    picture = DecodedPicture{};
    picture.width = picture.storedWidth = width;
    picture.height = picture.storedHeight = height;
    picture.scaleEighths = 8;
    picture.layout = layout;
    picture.bitsPerSample = bitsPerSample;
    picture.cmykInverted = false;
    picture.samples = made->samples.data();
    picture.rowBytes = rowBytes;
    picture.iccProfile = nullptr;
    picture.iccProfileSize = 0;
    picture.orientation = 1;
}

void EmbedProfile(const std::vector<uint8_t>& profile, SamplePicture* made)
{
    // Copied first, so that the pointer below leads into `made` and not into the caller's vector.
    made->profile = profile;
    made->picture.iccProfile = made->profile.data();
    made->picture.iccProfileSize = made->profile.size();
}
