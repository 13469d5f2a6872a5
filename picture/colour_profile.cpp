#include "colour_profile.h"

namespace {

// sRGB's primaries and white (IEC 61966-2-1) with a straight line for a
// transfer curve: the picture path's working space.
cmsHPROFILE CreateLinearSrgbProfile()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* straight = cmsBuildGamma(nullptr, 1.0);
    if (!straight) return nullptr;
    cmsToneCurve* curves[3] = {straight, straight, straight};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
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

}  // namespace

cmsHTRANSFORM MakeProfileTransform(const DecodedPicture& picture)
{
    if (!picture.iccProfile || picture.iccProfileSize == 0) return nullptr;
    cmsHPROFILE embedded = cmsOpenProfileFromMem(picture.iccProfile, static_cast<cmsUInt32Number>(picture.iccProfileSize));
    if (!embedded) return nullptr;
    cmsHTRANSFORM transform = nullptr;
    if (cmsGetColorSpace(embedded) == SamplesColourSpace(picture.layout)) {
        cmsHPROFILE working = CreateLinearSrgbProfile();
        if (working) {
            transform = cmsCreateTransform(embedded, SamplesFormat(picture), working, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
            cmsCloseProfile(working);
        }
    }
    cmsCloseProfile(embedded);
    return transform;
}
