// The preview: the database's picture as the handheld shows it, as a PNG.
#pragma once

// Reads the database at `databasePath` back and writes its picture to
// `previewPath` as an 8-bit RGB PNG in the Palm system palette's colours, so
// that it shows what was stored. False when the database could not be read
// back or the preview not written whole; nothing of a preview is then left.
bool WritePreview(const char* databasePath, const char* previewPath);
