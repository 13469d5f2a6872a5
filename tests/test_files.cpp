/*
 * Gives the tests files and folders through the C library and the platform's own calls, with a
 * Windows and a POSIX version of what differs. A test takes a folder from MakeTempFolder, builds
 * paths in it with JoinPath, and hands it to RemoveTempFolder at the end. Listing a folder serves
 * both that removal and the snapshots, and on POSIX the count of open descriptors. A test file
 * that cannot be opened for writing aborts the process.
 */
#include "test_files.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <windows.h>
const char kSeparator = '\\';
#else
#include <dirent.h>
#include <unistd.h>
// The header's extern declaration gives this const external linkage; without it a const at
// namespace scope would be local to this file, and other files using it would not link.
const char kSeparator = '/';
#endif

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + kSeparator + name; }

void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        fprintf(stderr, "cannot write the test file %s\n", path.c_str());
        abort();
    }
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

Bytes ReadFileBytes(const std::string& path)
{
    Bytes bytes;
    FILE* file = fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same result as an empty one; PathExists tells the two
    // apart.
    if (!file) return bytes;
    uint8_t block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
    fclose(file);
    return bytes;
}

bool PathExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

static bool IsFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR;
}

#ifdef _WIN32

std::string MakeTempFolder()
{
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    static unsigned counter = 0;
    for (;;) {
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%squorvel-test-%lu-%u", base, GetCurrentProcessId(), ++counter);
        // CreateDirectoryA fails when the name is taken, and the loop then tries the next count.
        if (CreateDirectoryA(name, nullptr)) return name;
    }
}

void MakeFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

void SetReadOnly(const std::string& path, bool readOnly)
{
    SetFileAttributesA(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

static std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

static void RemovePath(const std::string& path)
{
    // Windows refuses to delete a read-only file, which SetReadOnly may have made.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (IsFolder(path)) {
        for (const std::string& name : ListFolder(path)) RemovePath(JoinPath(path, name));
        RemoveDirectoryA(path.c_str());
    } else {
        DeleteFileA(path.c_str());
    }
}

#else

std::string MakeTempFolder()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvel-test-XXXXXX";
    // mkdtemp writes the folder's final name over the six Xs, so it is given the string's own
    // buffer.
    if (!mkdtemp(&pattern[0])) abort();
    return pattern;
}

void MakeFolder(const std::string& path) { mkdir(path.c_str(), 0777); }

void SetReadOnly(const std::string& path, bool readOnly) { chmod(path.c_str(), readOnly ? 0444 : 0644); }

static std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Without this check RemovePath would descend into the folder itself and into its parent.
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

static void RemovePath(const std::string& path)
{
    struct stat status;
    // lstat does not follow links, so a link to a folder is itself unlinked and what it points to
    // stays.
    if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        // Removing entries takes write permission on their folder, which a test may have taken
        // away.
        chmod(path.c_str(), 0755);
        for (const std::string& name : ListFolder(path)) RemovePath(JoinPath(path, name));
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

#endif

void RemoveTempFolder(const std::string& folder) { RemovePath(folder); }

FolderSnapshot SnapshotFolder(const std::string& folder)
{
    FolderSnapshot snapshot;
    for (const std::string& name : ListFolder(folder)) {
        std::string path = JoinPath(folder, name);
        if (IsFolder(path))
            snapshot[name] = Bytes{'<', 'f', 'o', 'l', 'd', 'e', 'r', '>'};
        else
            snapshot[name] = ReadFileBytes(path);
    }
    return snapshot;
}

#ifdef _WIN32

OpenFilesMark MarkOpenFiles() { return OpenFilesMark{0}; }

bool NothingLeftOpen(const OpenFilesMark&, const std::string& path)
{
    if (!PathExists(path) || IsFolder(path)) return true;
    // Share mode 0 asks for sole use, so the open fails while another handle to the file is open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

#else

// The descriptor that the listing itself opens is counted too, but equally in both marks, so it
// cancels out in NothingLeftOpen.
OpenFilesMark MarkOpenFiles() { return OpenFilesMark{int(ListFolder("/proc/self/fd").size())}; }

bool NothingLeftOpen(const OpenFilesMark& before, const std::string&)
{
    return MarkOpenFiles().openDescriptors == before.openDescriptors;
}

#endif

#ifdef _WIN32
bool MakeHardLink(const std::string& existing, const std::string& link)
{
    return CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != 0;
}
#else
// The parameter `link` hides the function of that name, hence the leading ::.
bool MakeHardLink(const std::string& existing, const std::string& link) { return ::link(existing.c_str(), link.c_str()) == 0; }
#endif
