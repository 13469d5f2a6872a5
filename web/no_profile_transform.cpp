// The page's stand-in for picture/colour_profile.cpp: the pictures it is
// handed have had their profiles applied by the browser, so there is never
// a transform, and the calls on one are never made.
#include "colour_profile.h"

cmsHTRANSFORM MakeProfileTransform(const DecodedPicture&) { return nullptr; }

void cmsDoTransform(cmsHTRANSFORM, const void*, void*, cmsUInt32Number) {}
void cmsDeleteTransform(cmsHTRANSFORM) {}
