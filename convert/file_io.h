// The platform's file operations, the only ones the conversion uses. The
// Windows side (file_io_win.cpp) calls CreateFileA and friends, one call per
// operation, and writes an output in place; the POSIX side (file_io_posix.cpp)
// opens with the nearest flags, reads an input whole when it is opened, and
// writes an output's bytes in one write to a temporary file beside it, which
// takes the output's name only once it is whole.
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

// A new file for writing, to replace one of that name when FinishOutput puts
// it in place, shared with no other opener; fails for a read-only file. On
// POSIX anything but a regular file of that name, a symbolic link included,
// is refused without being opened, and so is a file that this user may not
// write. The bytes go to a temporary file in the same folder, named
// ".<name>.quorvel-<process>-<count>", made with the mode of the file it is
// to replace (new files: 0666 less the umask); a folder that cannot be
// written fails here.
FileHandle CreateForWriting(const char* path);

// Moves to an absolute offset; false if the platform refuses it.
bool SeekTo(FileHandle file, uint64_t offset);

// Reads up to size bytes; returns how many arrived (fewer only at the end of
// the file or on an error).
uint32_t ReadBytes(FileHandle file, void* buffer, uint32_t size);

// Writes all size bytes; false if any did not go out. On POSIX the bytes are
// gathered and go out when the output is finished, so a failure may show
// only there.
bool WriteBytes(FileHandle file, const void* data, uint32_t size);

// Closes a file opened for reading; false if the platform reports an error.
// (On POSIX an output given here is thrown away, as by FinishOutput without
// `whole`.)
bool CloseFile(FileHandle file);

// Ends an output that CreateForWriting(path) made. With `whole` (every
// WriteBytes went out) and the platform reporting the data complete, the file
// stands under `path` and true is returned. Otherwise nothing half-written is
// kept and false is returned: on POSIX the temporary file is removed and
// `path` holds what it held before; on Windows, which writes in place, the
// file is deleted.
bool FinishOutput(FileHandle output, const char* path, bool whole);

#ifndef _WIN32
// Removes every temporary file of an output not yet finished, and
// keeps any from being made or put in place afterwards: for a run that stops
// at once (a signal, a closed standard output), which ends the process next.
// Safe in a signal handler. Threads hold the temporary files' records only
// with every signal blocked, so the handler never waits on the thread it
// interrupted.
void RemoveTemporaryFiles();
#endif

// Whether `path` names the file that `file` is open on, through this name or
// another (a hard link, a second name of the same folder). False when `path`
// names no file.
bool IsSameFile(FileHandle file, const char* path);
