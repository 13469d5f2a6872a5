// The embedded ICC profile, applied with Little CMS 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include <lcms2.h>

#include "decode.h"
#include "fit.h"

// A transform from the picture's samples, as its embedded profile means them,
// to linear-light sRGB: three 16-bit values a pixel, any alpha sample
// skipped (Little CMS precomputes integer output; float output it works out
// pixel by pixel). Its own Little CMS context, whose allocations it watches.
struct ProfileBlock;
struct ColourProfile {
    cmsContext context;
    cmsHTRANSFORM transform;  // null when the picture is taken without a profile
    bool outOfMemory;         // an allocation of Little CMS's failed
    // Little CMS's memory (colour_profile.cpp says why): a reserve for the
    // blocks that cannot be had, and the blocks it holds.
    uint8_t* reserve;
    size_t reserveUsed;
    ProfileBlock* blocks;
};

enum ProfileOutcome {
    kNoProfile,        // none, one Little CMS cannot read (damaged), one for
                       // another colour space than the samples' (an RGB profile
                       // on grey samples), or one that means sRGB itself: the
                       // samples are taken as sRGB, CMYK as plain ink, as
                       // colour-managed viewers do
    kProfileOpened,    // profile->transform is ready
    kProfileOutOfMemory,
};

// Opens the picture's profile into *profile, which CloseColourProfile
// releases whatever the outcome.
ProfileOutcome OpenColourProfile(const DecodedPicture& picture, ColourProfile* profile);
void CloseColourProfile(ColourProfile* profile);

// The fitting's way to an opened profile's transform.
ProfileConversion ConversionOf(const ColourProfile& profile);
