#include "colour_profile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <lcms2_plugin.h>

#include "linear_colour.h"

// In front of every block that Little CMS has from a context of ours (below).
struct ProfileBlock {
    ColourProfile* owner;  // null for the context itself, made before the context knows its profile
    ProfileBlock* previous;
    ProfileBlock* next;
    size_t size;
    bool fromReserve;
};

namespace {

// Little CMS gives a null handle both for a profile it cannot read and for
// one it could not allocate for; its allocations come through here so that
// the two are told apart. (It refuses by itself any single block beyond
// 512 MB, which only a damaged profile asks for; that is not counted.)
//
// Little CMS 2.14 does not check every allocation (building the optimised
// pipeline of a transform, for one, goes on with a null block), and on some
// of its ways out after a failed one it loses blocks. So a block that cannot
// be had is not refused: it comes from a reserve set aside when the context
// is made, the profile is marked as out of memory, and Little CMS finishes
// or fails on memory that is there; and every block is kept on a list of
// the profile's, so that what Little CMS has not given back when the
// profile is closed is freed then. The picture is reported as out of memory
// all the same.
const size_t kReserveBytes = size_t(1) << 20;

// The header in front of each block, as long as keeps the block aligned for anything.
const size_t kAlignment = alignof(std::max_align_t);
const size_t kHeaderBytes = (sizeof(ProfileBlock) + kAlignment - 1) / kAlignment * kAlignment;

ProfileBlock* HeaderOf(void* block) { return reinterpret_cast<ProfileBlock*>(static_cast<uint8_t*>(block) - kHeaderBytes); }
void* BlockOf(ProfileBlock* header) { return reinterpret_cast<uint8_t*>(header) + kHeaderBytes; }

void Link(ProfileBlock* header)
{
    ColourProfile* profile = header->owner;
    header->previous = nullptr;
    header->next = profile ? profile->blocks : nullptr;
    if (!profile) return;
    if (profile->blocks) profile->blocks->previous = header;
    profile->blocks = header;
}

void Unlink(ProfileBlock* header)
{
    if (!header->owner) return;
    if (header->previous)
        header->previous->next = header->next;
    else
        header->owner->blocks = header->next;
    if (header->next) header->next->previous = header->previous;
}

ProfileBlock* FromReserve(ColourProfile* profile, size_t bytes)
{
    size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    if (!profile->reserve || rounded > kReserveBytes - profile->reserveUsed) return nullptr;
    ProfileBlock* header = reinterpret_cast<ProfileBlock*>(profile->reserve + profile->reserveUsed);
    profile->reserveUsed += rounded;
    header->fromReserve = true;
    return header;
}

void* ProfileMalloc(cmsContext context, cmsUInt32Number size)
{
    ColourProfile* profile = static_cast<ColourProfile*>(cmsGetContextUserData(context));
    ProfileBlock* header = static_cast<ProfileBlock*>(malloc(kHeaderBytes + size));
    if (header) {
        header->fromReserve = false;
    } else {
        // Without its profile (the context being made) Little CMS fails as a whole.
        if (!profile) return nullptr;
        profile->outOfMemory = true;
        header = FromReserve(profile, kHeaderBytes + size);
        if (!header) return nullptr;
    }
    header->owner = profile;
    header->size = size;
    Link(header);
    return BlockOf(header);
}

void ProfileFree(cmsContext, void* block)
{
    if (!block) return;
    ProfileBlock* header = HeaderOf(block);
    Unlink(header);
    if (!header->fromReserve) free(header);
}

void* ProfileRealloc(cmsContext context, void* block, cmsUInt32Number size)
{
    if (!block) return ProfileMalloc(context, size);
    ProfileBlock* header = HeaderOf(block);
    if (!header->fromReserve) {
        Unlink(header);
        ProfileBlock* grown = static_cast<ProfileBlock*>(realloc(header, kHeaderBytes + size));
        if (grown) {
            grown->size = size;
            Link(grown);
            return BlockOf(grown);
        }
        Link(header);
    }
    void* moved = ProfileMalloc(context, size);
    if (!moved) return nullptr;
    memcpy(moved, block, header->size < size ? header->size : size);
    ProfileFree(context, block);
    return moved;
}

// Little CMS guards each profile with a mutex, which it allocates and
// initialises without looking whether the allocation failed. A context of
// ours serves one file on one thread, so its profiles need no guard: these
// make none, and so nothing that could fail.
char g_noMutex;
void* CreateNoMutex(cmsContext) { return &g_noMutex; }
void DestroyNoMutex(cmsContext, void*) {}
cmsBool LockNoMutex(cmsContext, void*) { return TRUE; }
void UnlockNoMutex(cmsContext, void*) {}

cmsPluginMutex g_noLocking = {
    {cmsPluginMagicNumber, 2060, cmsPluginMutexSig, nullptr}, CreateNoMutex, DestroyNoMutex, LockNoMutex, UnlockNoMutex,
};

cmsPluginMemHandler g_profileMemory = {
    {cmsPluginMagicNumber, 2060, cmsPluginMemHandlerSig, &g_noLocking.base}, ProfileMalloc, ProfileFree, ProfileRealloc,
    nullptr, nullptr, nullptr,
};

// sRGB's primaries and white (IEC 61966-2-1) with a straight line for a
// transfer curve: the picture path's working space.
cmsHPROFILE CreateLinearSrgbProfile(cmsContext context)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* straight = cmsBuildGamma(context, 1.0);
    if (!straight) return nullptr;
    cmsToneCurve* curves[3] = {straight, straight, straight};
    cmsHPROFILE profile = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
    cmsFreeToneCurve(straight);
    return profile;
}

cmsColorSpaceSignature SamplesColourSpace(SampleLayout layout)
{
    switch (layout) {
    case kSamplesGrey:
    case kSamplesGreyAlpha: return cmsSigGrayData;
    case kSamplesCmyk: return cmsSigCmykData;
    default: return cmsSigRgbData;
    }
}

// Little CMS's description of the samples: 16-bit ones are in host order,
// as it expects; Adobe's inverted CMYK is its "min is white" flavour.
cmsUInt32Number SamplesFormat(const DecodedPicture& picture)
{
    bool wide = picture.bitsPerSample == 16;
    switch (picture.layout) {
    case kSamplesGrey: return wide ? TYPE_GRAY_16 : TYPE_GRAY_8;
    case kSamplesGreyAlpha: return wide ? TYPE_GRAYA_16 : TYPE_GRAYA_8;
    case kSamplesRgb: return wide ? TYPE_RGB_16 : TYPE_RGB_8;
    case kSamplesRgba: return wide ? TYPE_RGBA_16 : TYPE_RGBA_8;
    case kSamplesCmyk:
        if (picture.cmykInverted) return wide ? TYPE_CMYK_16_REV : TYPE_CMYK_8_REV;
        return wide ? TYPE_CMYK_16 : TYPE_CMYK_8;
    }
    return TYPE_RGB_8;
}

void ConvertRow(void* transform, const uint8_t* samples, uint16_t* linearRgb, int pixels)
{
    cmsDoTransform(transform, samples, linearRgb, static_cast<cmsUInt32Number>(pixels));
}

// How near a profile's colorants and curves must come to sRGB's to be taken
// for it. The sRGB profiles in use differ from one another by up to 0.0002
// in their colorants (each works out sRGB's adaptation to D50 its own way,
// and stores it in fixed point) and by a twentieth of an 8-bit step in their
// curves (tables of 1,024 points among them). A colorant 0.0005 off, as
// when sRGB's red primary moves by 0.001 in x, moves no colour by more than
// about ΔE 0.5, under what anyone sees.
const double kColorantTolerance = 0.0005;  // in XYZ, white's Y 1
const double kCurveTolerance = 0.5 / 255;  // in encoded values: half an 8-bit step
const int kCurvePoints = 16 * 255;         // every 8-bit value and fifteen between each two

// Within the tolerance; false for a NaN, which a broken curve may give.
bool Near(double value, double target, double tolerance) { return fabs(value - target) <= tolerance; }

// Whether the profile means the sRGB that samples without one are taken as,
// so that converting through it would only cost time (Little CMS over every
// pixel of the picture). Judged by what Little CMS would make of it, not by
// its name: it is read by its matrix and curves (it has no table for the
// intent used, which Little CMS would take instead), its colorants are the
// working space's (sRGB's primaries and white, adapted to D50 as Little CMS
// adapts them), and each of its curves is sRGB's. The media white point
// plays no part in that reading: the colorants' sum is the white.
bool MeansSrgb(cmsHPROFILE embedded, cmsHPROFILE working)
{
    if (cmsIsTag(embedded, cmsSigDToB0Tag) || cmsIsTag(embedded, cmsSigAToB0Tag) || !cmsIsMatrixShaper(embedded))
        return false;
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int k = 0; k < 3; ++k) {
        const cmsCIEXYZ* theirs = static_cast<const cmsCIEXYZ*>(cmsReadTag(embedded, colorants[k]));
        const cmsCIEXYZ* srgb = static_cast<const cmsCIEXYZ*>(cmsReadTag(working, colorants[k]));
        if (!theirs || !srgb || !Near(theirs->X, srgb->X, kColorantTolerance) ||
            !Near(theirs->Y, srgb->Y, kColorantTolerance) || !Near(theirs->Z, srgb->Z, kColorantTolerance))
            return false;
        const cmsToneCurve* curve = static_cast<const cmsToneCurve*>(cmsReadTag(embedded, curves[k]));
        if (!curve) return false;
        for (int i = 0; i <= kCurvePoints; ++i) {
            float encoded = static_cast<float>(i) / kCurvePoints;
            float linear = cmsEvalToneCurveFloat(curve, encoded);
            linear = linear < 0 ? 0 : linear > 1 ? 1 : linear;
            if (!Near(SrgbFromLinear(linear), encoded, kCurveTolerance)) return false;
        }
    }
    return true;
}

cmsHTRANSFORM MakeTransform(const DecodedPicture& picture, cmsContext context)
{
    cmsHPROFILE embedded = cmsOpenProfileFromMemTHR(context, picture.iccProfile,
                                                    static_cast<cmsUInt32Number>(picture.iccProfileSize));
    if (!embedded) return nullptr;
    cmsHTRANSFORM transform = nullptr;
    if (cmsGetColorSpace(embedded) == SamplesColourSpace(picture.layout)) {
        cmsHPROFILE working = CreateLinearSrgbProfile(context);
        bool srgb = working && cmsGetColorSpace(embedded) == cmsSigRgbData && MeansSrgb(embedded, working);
        if (working && !srgb)
            transform = cmsCreateTransformTHR(context, embedded, SamplesFormat(picture), working, TYPE_RGB_16,
                                              INTENT_PERCEPTUAL, 0);
        if (working) cmsCloseProfile(working);
    }
    cmsCloseProfile(embedded);
    return transform;
}

}  // namespace

ProfileOutcome OpenColourProfile(const DecodedPicture& picture, ColourProfile* profile)
{
    *profile = ColourProfile{nullptr, nullptr, false, nullptr, 0, nullptr};
    if (!picture.iccProfile || picture.iccProfileSize == 0) return kNoProfile;
    profile->reserve = static_cast<uint8_t*>(malloc(kReserveBytes));
    if (!profile->reserve) return kProfileOutOfMemory;
    profile->context = cmsCreateContext(&g_profileMemory, profile);
    if (!profile->context) return kProfileOutOfMemory;
    profile->transform = MakeTransform(picture, profile->context);
    if (profile->outOfMemory) return kProfileOutOfMemory;
    return profile->transform ? kProfileOpened : kNoProfile;
}

void CloseColourProfile(ColourProfile* profile)
{
    if (profile->transform) cmsDeleteTransform(profile->transform);
    if (profile->context) cmsDeleteContext(profile->context);
    while (ProfileBlock* lost = profile->blocks) {
        profile->blocks = lost->next;
        if (!lost->fromReserve) free(lost);
    }
    free(profile->reserve);
    *profile = ColourProfile{nullptr, nullptr, false, nullptr, 0, nullptr};
}

ProfileConversion ConversionOf(const ColourProfile& profile) { return ProfileConversion{ConvertRow, profile.transform}; }
