// Where the file name starts in a dropped path, and the database name made
// from its stem.
#pragma once

#include "palm_format.h"

// Code page 932 lead bytes: each begins a two-byte character whose second
// byte may be any value, the backslash 0x5C among them (表 is 95 5C).
inline bool IsCp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// Index of the first byte of the file name in a code page 932 path whose
// folders are separated by backslashes: one after the last backslash that is
// a character of its own and lies after the first byte and before
// extensionStart. -1 when there is none.
int FindFileNameAfterBackslash(const char* path, int extensionStart);

// The same for a path whose folders are separated by '/' (UTF-8 never uses
// that byte inside a character). A path without one names a file in the
// current folder, so its name starts at 0.
int FindFileNameAfterSlash(const char* path, int extensionStart);

// The length of the longest start of `text` (`length` bytes of code page
// 932) that ends at a whole character and takes at most `capacity` bytes.
int WholeCp932Prefix(const char* text, int length, int capacity);

// The name field from a code page 932 stem: its longest run of whole
// characters that fits in 31 bytes, then zeros.
void FillDatabaseName(const char* stem, int stemLength, DatabaseName* name);

// The platform's reading of a path (file_name_win.cpp, file_name_posix.cpp):
// where its file name starts (-1 when it has none), the database name from
// the stem in the platform's encoding of file names, and the length of the
// longest start of the path that ends at a whole character of that encoding
// and takes at most `room` bytes (`length` when all of it fits).
int LocateFileName(const char* path, int extensionStart);
void DatabaseNameFromStem(const char* stem, int stemLength, DatabaseName* name);
int WholePathPrefix(const char* path, int length, int room);
