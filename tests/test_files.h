// Files and folders for the tests, written and read with the C library, not
// with the conversion's own file operations.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// A new empty folder under the system's temporary folder, removed with all it
// holds by RemoveTempFolder.
std::string MakeTempFolder();
void RemoveTempFolder(const std::string& folder);

// The platform's folder separator, and a path joined with it.
extern const char kSeparator;
std::string JoinPath(const std::string& folder, const std::string& name);

void WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);
bool PathExists(const std::string& path);
void MakeFolder(const std::string& path);
void SetReadOnly(const std::string& path, bool readOnly);

// Name → content of every file in a folder (folders map to "<folder>").
typedef std::map<std::string, Bytes> FolderSnapshot;
FolderSnapshot SnapshotFolder(const std::string& folder);

// Whether the test process holds no more files open than it did when
// `before` was taken (POSIX), and no one holds `path` open (Windows, where a
// file opened without sharing refuses a second opener).
struct OpenFilesMark {
    int openDescriptors;
};
OpenFilesMark MarkOpenFiles();
bool NothingLeftOpen(const OpenFilesMark& before, const std::string& path);

// A second name for an existing file.
bool MakeHardLink(const std::string& existing, const std::string& link);
