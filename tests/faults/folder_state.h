// Everything a folder holds, down through its subfolders: each entry's kind,
// permission bits, size and, for regular files, content. Read with lstat and
// plain reads, so FIFOs and links are recorded without being opened or
// followed. Two states compare equal only if nothing at all was written,
// removed, replaced or changed in mode.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct EntryState {
    char kind;         // 'f' file, 'd' folder, 'p' FIFO, 'l' link, '?' anything else
    unsigned mode;     // permission bits
    int64_t size;
    std::string content;  // a file's bytes, a link's target
    bool operator==(const EntryState& other) const
    {
        return kind == other.kind && mode == other.mode && size == other.size && content == other.content;
    }
};

// Relative path ("sub/name") → state.
typedef std::map<std::string, EntryState> FolderState;

FolderState ReadFolderState(const std::string& folder);

// The entries that differ, one per line, for a failure message.
std::string DescribeChanges(const FolderState& before, const FolderState& after);
