#include "file_name.h"

// Paths arrive as code page 932 text with backslashes between folders.

int LocateFileName(const char* path, int extensionStart) { return FindFileNameAfterBackslash(path, extensionStart); }

void DatabaseNameFromStem(const char* stem, int stemLength, DatabaseName* name)
{
    FillDatabaseName(stem, stemLength, name);
}

int WholePathPrefix(const char* path, int length, int room) { return WholeCp932Prefix(path, length, room); }
