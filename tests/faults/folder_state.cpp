/*
 * Walks a folder tree into a map keyed by relative path, then turns the differences between two
 * such maps into text. ReadFolderState hands one map to AddEntries, which fills it and calls
 * itself for each subfolder. DescribeChanges works on the finished maps alone, so a caller takes
 * one state before the action under test and one after.
 */
#include "folder_state.h"

#include <dirent.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ReadRegularFile(const std::string& path)
{
    std::string content;
    // O_NOFOLLOW makes the open fail if the name has become a link since lstat looked at it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "<unreadable>";
    char block[65536];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) content.append(block, n);
    close(fd);
    return content;
}

// The prefix carries the path so far: a file a in folder sub is stored as "sub/a", beside an entry
// for "sub" itself. A folder that cannot be opened adds no entries of its own.
void AddEntries(const std::string& folder, const std::string& prefix, FolderState* state)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) continue;
        // The mask 07777 keeps the set-ID and sticky bits as well as the nine rwx bits.
        EntryState entryState{'?', unsigned(status.st_mode & 07777), int64_t(status.st_size), ""};
        if (S_ISREG(status.st_mode)) {
            entryState.kind = 'f';
            entryState.content = ReadRegularFile(path);
        } else if (S_ISDIR(status.st_mode)) {
            entryState.kind = 'd';
            entryState.size = 0;  // a folder's own size says nothing about its entries
        } else if (S_ISFIFO(status.st_mode)) {
            entryState.kind = 'p';
        } else if (S_ISLNK(status.st_mode)) {
            entryState.kind = 'l';
            char target[4096];
            ssize_t length = readlink(path.c_str(), target, sizeof target);
            // readlink writes no terminating NUL, so its length bounds the copy.
            if (length > 0) entryState.content.assign(target, length);
        }
        (*state)[prefix + name] = entryState;
        if (entryState.kind == 'd') AddEntries(path, prefix + name + "/", state);
    }
    closedir(dir);
}

std::string Describe(const EntryState& entry)
{
    char text[80];
    snprintf(text, sizeof text, "%c %04o %lld bytes", entry.kind, entry.mode, static_cast<long long>(entry.size));
    return text;
}

}  // namespace

FolderState ReadFolderState(const std::string& folder)
{
    FolderState state;
    AddEntries(folder, "", &state);
    return state;
}

// Equal states give an empty string. A change in content alone is still listed, with the same
// kind, mode and size on both sides of the arrow.
std::string DescribeChanges(const FolderState& before, const FolderState& after)
{
    std::string changes;
    for (const auto& [name, entry] : before) {
        auto found = after.find(name);
        if (found == after.end())
            changes += "  removed: " + name + "\n";
        else if (!(found->second == entry))
            changes += "  changed: " + name + " (" + Describe(entry) + " -> " + Describe(found->second) + ")\n";
    }
    for (const auto& [name, entry] : after)
        if (before.find(name) == before.end()) changes += "  added: " + name + " (" + Describe(entry) + ")\n";
    return changes;
}
