// The platform's file operations, the only ones the conversion uses. The
// Windows side (file_io_win.cpp) calls CreateFileA and friends, one call per
// operation; the POSIX side (file_io_posix.cpp) opens with the nearest flags,
// reads an input whole when it is opened and writes a file's bytes in one
// write when it is closed.
#pragma once

#include <cstdint>

// The most threads that may convert at once (the command-line tool converts
// pictures on several); the POSIX side keeps records for their files.
const int kMaxThreads = 64;

typedef intptr_t FileHandle;  // a HANDLE on Windows, the number of the seam's own record on POSIX
const FileHandle kNoFile = -1;

// An existing regular file, for reading, shared with no other opener. On POSIX
// a device, FIFO or socket of that name is refused without being opened.
FileHandle OpenForReading(const char* path);

// A new file for writing, replacing one of that name, shared with no other
// opener; fails for a read-only file. On POSIX anything but a regular file of
// that name, a symbolic link included, is refused without being opened.
FileHandle CreateForWriting(const char* path);

// Moves to an absolute offset; false if the platform refuses it.
bool SeekTo(FileHandle file, uint64_t offset);

// Reads up to size bytes; returns how many arrived (fewer only at the end of
// the file or on an error).
uint32_t ReadBytes(FileHandle file, void* buffer, uint32_t size);

// Writes all size bytes; false if any did not go out. On POSIX the bytes are
// gathered and go out when the file is closed, so a failure may show only
// there.
bool WriteBytes(FileHandle file, const void* data, uint32_t size);

// False if the platform reports that the file's data may not be complete,
// gathered bytes that did not go out included.
bool CloseFile(FileHandle file);

bool RemoveFile(const char* path);

// Whether `path` names the file that `file` is open on, through this name or
// another (a hard link, a second name of the same folder). False when `path`
// names no file.
bool IsSameFile(FileHandle file, const char* path);
