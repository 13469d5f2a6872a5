/*
 * Runs the stages as separate calls, decode, fit, then map, each taking the result of the one
 * before from its caller.
 */
#include "picture_pipeline.h"

#include <cstdlib>

#include "colour_profile.h"
#include "fit.h"
#include "outcome_texts.h"
#include "palette_mapping.h"

DecodeOutcome DecodePictureBytes(uint8_t* bytes, size_t size, const PictureOptions& options, DecodedPicture* picture)
{
    int squareSide = options.fit == kFitCrop ? options.square.side : kCentredSquareSide;
    DecodeOutcome decoded = DecodePicture(bytes, size, options.fit, picture, squareSide);
    // Freed whatever the outcome, so the caller must not use or free the bytes again.
    free(bytes);
    return decoded;
}

FitOutcome FitDecodedPicture(const DecodedPicture& picture, const PictureOptions& options,
                             LinearColour fitted[kFittedPixels])
{
    if (options.fit == kFitCrop && !SquareInside(picture, options.square)) return kFitSquareOutside;
    ColourProfile profile;
    ProfileOutcome opened = OpenColourProfile(picture, &profile);
    ProfileConversion conversion = ConversionOf(profile);
    // Only running out of memory stops the fit here; any other outcome short of kProfileOpened
    // fits without a conversion.
    bool made = opened != kProfileOutOfMemory &&
                FitPicture(picture, opened == kProfileOpened ? &conversion : nullptr, options.fit, options.square,
                           options.background, fitted);
    // The conversion was made from the profile, so closing waits until the fit has finished with
    // it.
    CloseColourProfile(&profile);
    return made ? kFitDone : kFitOutOfMemory;
}

bool MapToPalm(const LinearColour fitted[kFittedPixels], bool dither, uint8_t indices[kPixelBytes])
{
    if (dither) return DitherToPalmColours(fitted, indices);
    MapToNearestPalmColours(fitted, indices);
    return true;
}

const char* DecodeFailureLine(DecodeOutcome outcome)
{
    return outcome == kPictureTooLarge ? kLineBadSize : kLineNotABitmap;
}
