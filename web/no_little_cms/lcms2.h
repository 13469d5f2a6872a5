// The page is built without Little CMS: the browser converts a picture
// through its ICC profile before the pixels reach the fit, so no transform
// is ever made (no_profile_transform.cpp). These are the declarations of it
// that the fit's linear-light reading (picture/linear_light.*) compiles
// against.
#pragma once

typedef void* cmsHTRANSFORM;
typedef unsigned int cmsUInt32Number;

void cmsDoTransform(cmsHTRANSFORM transform, const void* input, void* output, cmsUInt32Number size);
void cmsDeleteTransform(cmsHTRANSFORM transform);
