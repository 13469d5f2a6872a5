// The platform's file operations, the only ones the conversion uses. The
// Windows side (file_io_win.cpp) calls CreateFileA and friends; the POSIX side
// (file_io_posix.cpp) open, read, write and close with the nearest flags.
#pragma once

#include <cstdint>

typedef intptr_t FileHandle;  // a HANDLE on Windows, a file descriptor on POSIX
const FileHandle kNoFile = -1;

// An existing regular file, for reading, shared with no other opener.
FileHandle OpenForReading(const char* path);

// A new file for writing, replacing one of that name, shared with no other
// opener; fails for a read-only file.
FileHandle CreateForWriting(const char* path);

// Moves to an absolute offset; false if the platform refuses it.
bool SeekTo(FileHandle file, uint64_t offset);

// Reads up to size bytes; returns how many arrived (fewer only at the end of
// the file or on an error).
uint32_t ReadBytes(FileHandle file, void* buffer, uint32_t size);

// Writes all size bytes; false if any did not go out.
bool WriteBytes(FileHandle file, const void* data, uint32_t size);

// False if the platform reports that the file's data may not be complete.
bool CloseFile(FileHandle file);

bool RemoveFile(const char* path);

// Whether `path` names the file that `file` is open on, through this name or
// another (a hard link, a second name of the same folder). False when `path`
// names no file.
bool IsSameFile(FileHandle file, const char* path);
