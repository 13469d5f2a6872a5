#include "database_file.h"

#include "file_io.h"

// Writes the database in four pieces: the header with the first two bytes of
// the record entry, the rest of the entry with the gap, the bitmap header, and
// the pixels. A database that did not go out whole is never left under its
// name, so that no truncated file is installed on a handheld (FinishOutput).
bool WriteBitmapDatabase(const char* outputPath, const DatabaseName& name, const uint8_t pixels[kPixelBytes])
{
    uint8_t headers[kPixelsOffset];
    BuildPalmHeaders(name, headers);

    FileHandle output = CreateForWriting(outputPath);
    if (output == kNoFile) return false;
    bool written = WriteBytes(output, headers, kFirstWriteEnd) &&
                   WriteBytes(output, headers + kFirstWriteEnd, kBitmapHeaderOffset - kFirstWriteEnd) &&
                   WriteBytes(output, headers + kBitmapHeaderOffset, kBitmapHeaderSize) &&
                   WriteBytes(output, pixels, kPixelBytes);
    return FinishOutput(output, outputPath, written);
}
