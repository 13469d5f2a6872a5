#include "exif_orientation.h"

#include <libexif/exif-data.h>

bool ReadExifOrientation(const uint8_t* marker, size_t length, int* orientation)
{
    *orientation = 1;
    ExifData* exif = exif_data_new();
    if (!exif) return false;
    // Read the block as it is: following the standard would fill in the tags
    // it requires, with values the camera never recorded.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, marker, static_cast<unsigned int>(length));

    // The first directory describes the picture itself; the second, its thumbnail.
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
        int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        if (value >= 1 && value <= 8) *orientation = value;
    }
    exif_data_unref(exif);
    return true;
}
