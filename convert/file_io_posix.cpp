#include "file_io.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX has no share modes; files are opened without any.
//
// The conversion reads a bitmap in three reads and a seek and writes a
// database in four writes, the pattern of its Windows calls. Here an input is
// read whole into its record's buffer when it is opened, and a database is
// gathered there and written with one write when it is finished: one read and
// one write per file, as any program that copies a file makes them. The
// buffer holds a 160 × 160 8-bit bitmap with the longest information header
// and a full palette (26,762 bytes), and the database (25,704 bytes); a larger
// input is read from the file beyond it.
//
// An output is written to a temporary file in its folder and renamed over its
// name once it is whole, so that the name holds the file it held or the new
// one, never part of one, however the run ends. A run that is stopped removes
// the temporary files (RemoveTemporaryFiles); one that is killed outright may
// leave one, under a hidden name of its own.

namespace {

const uint32_t kBufferBytes = 32 * 1024;

// More than the conversions ever hold at once: one holds an input or a
// database, and the command-line tool converts pictures on as many threads
// as the machine has cores, at most kMaxThreads (file_io.h). A record's
// buffer is touched only when it is used.
const int kMaxOpenFiles = 2 * kMaxThreads + 2;

// Taking a free record and giving it back are the only steps that touch
// records of other threads, besides RemoveTemporaryFiles under the
// temporaries' lock.
pthread_mutex_t g_recordsLock = PTHREAD_MUTEX_INITIALIZER;

struct OpenFile {
    bool inUse;         // zero-initialized: every record starts free
    int fd;
    bool writing;
    bool failed;        // writing: a write went wrong, so the file is not complete
    bool wholeFile;     // reading: the buffer holds the file to its end
    uint32_t length;    // reading: bytes of the file in the buffer; writing: bytes gathered
    uint64_t position;  // reading: the offset of the next byte to read
    uint8_t buffer[kBufferBytes];
    // Writing: the temporary file that fd is open on, standing until the
    // output is finished. Both only under the temporaries' lock.
    bool temporaryStands;
    char temporaryPath[PATH_MAX];
};

OpenFile g_files[kMaxOpenFiles];

OpenFile* FileOf(FileHandle file)
{
    if (file < 0 || file >= kMaxOpenFiles || !g_files[file].inUse) return nullptr;
    return &g_files[file];
}

// Marks a free record as in use, for the descriptor to be opened into it;
// -1 when every one is taken.
int ClaimRecord()
{
    pthread_mutex_lock(&g_recordsLock);
    int record = -1;
    for (int i = 0; i < kMaxOpenFiles && record < 0; ++i)
        if (!g_files[i].inUse) record = i;
    if (record >= 0) g_files[record].inUse = true;
    pthread_mutex_unlock(&g_recordsLock);
    return record;
}

void ReleaseRecord(int record)
{
    pthread_mutex_lock(&g_recordsLock);
    g_files[record].inUse = false;
    pthread_mutex_unlock(&g_recordsLock);
}

FileHandle TakeRecord(int record, int fd, bool writing)
{
    OpenFile* file = &g_files[record];
    file->fd = fd;
    file->writing = writing;
    file->failed = false;
    file->wholeFile = true;
    file->length = 0;
    file->position = 0;
    return record;
}

// Up to `size` bytes from `offset`; fewer only at the end of the file or on an error.
uint32_t ReadAt(int fd, uint8_t* buffer, uint32_t size, uint64_t offset)
{
    uint32_t got = 0;
    while (got < size) {
        ssize_t n = pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<uint32_t>(n);
    }
    return got;
}

bool WriteAll(int fd, const uint8_t* data, uint32_t size)
{
    uint32_t written = 0;
    while (written < size) {
        ssize_t n = write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<uint32_t>(n);
    }
    return true;
}

bool WriteGathered(OpenFile* file)
{
    bool written = WriteAll(file->fd, file->buffer, file->length);
    file->length = 0;
    return written;
}

// A device, FIFO or socket is never opened: opening a terminal, a tape or a
// serial line does something by itself, and a FIFO's other end would see it.
bool IsRegularFile(const struct stat& status) { return S_ISREG(status.st_mode); }

// Windows refuses a read-only file even to an administrator, where root on
// POSIX could write it, so a file without any write permission is refused.
bool IsReplaceable(const struct stat& status)
{
    return IsRegularFile(status) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Temporary files are made, renamed and removed, and their records set, under
// this lock, which RemoveTemporaryFiles takes in a signal handler. A mutex may
// not be taken there, so this is a flag that a waiter spins on, yielding; it
// is held for a system call or two.
std::atomic_flag g_temporariesLock = ATOMIC_FLAG_INIT;
unsigned g_temporariesMade;  // under the lock: the count in the next temporary's name

// With every signal blocked, so that no handler runs on this thread while it
// holds the lock.
void LockTemporaries(sigset_t* previousMask)
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, previousMask);
    while (g_temporariesLock.test_and_set(std::memory_order_acquire)) sched_yield();
}

void UnlockTemporaries(const sigset_t* previousMask)
{
    g_temporariesLock.clear(std::memory_order_release);
    pthread_sigmask(SIG_SETMASK, previousMask, nullptr);
}

// ".<name>.quorvel-<process>-<count>" in the folder of `path`: hidden, and of
// this run alone. The name is cut where the temporary's would be longer than
// a folder entry may be. False when the path leaves no room for it.
bool NameTemporary(const char* path, unsigned count, char temporary[PATH_MAX])
{
    const char* lastSlash = strrchr(path, '/');
    size_t folderLength = lastSlash ? size_t(lastSlash - path) + 1 : 0;
    char suffix[48];
    size_t suffixLength = size_t(snprintf(suffix, sizeof suffix, ".quorvel-%ld-%u", long(getpid()), count));
    size_t nameLength = strlen(path + folderLength);
    if (1 + nameLength + suffixLength > NAME_MAX) nameLength = NAME_MAX - 1 - suffixLength;
    if (folderLength + 1 + nameLength + suffixLength >= PATH_MAX) return false;
    char* out = temporary;
    memcpy(out, path, folderLength);
    out += folderLength;
    *out++ = '.';
    memcpy(out, path + folderLength, nameLength);
    out += nameLength;
    memcpy(out, suffix, suffixLength + 1);
    return true;
}

// A temporary file that another run left (it was killed, and a process of
// the same number made it) is passed over for the next count.
const int kTemporaryAttempts = 100;

// Opens a new temporary file for `path` into `file`'s record; -1 when none
// can be made.
int OpenTemporary(const char* path, OpenFile* file)
{
    sigset_t previousMask;
    LockTemporaries(&previousMask);
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryAttempts && fd < 0; ++attempt) {
        if (!NameTemporary(path, g_temporariesMade++, file->temporaryPath)) break;
        fd = open(file->temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    file->temporaryStands = fd >= 0;
    UnlockTemporaries(&previousMask);
    return fd;
}

// Renames the temporary file over `path` when `keep`, and removes it
// otherwise or when the rename fails. Returns whether it took the name.
bool EndTemporary(OpenFile* file, const char* path, bool keep)
{
    sigset_t previousMask;
    LockTemporaries(&previousMask);
    bool renamed = keep && rename(file->temporaryPath, path) == 0;
    if (!renamed) unlink(file->temporaryPath);
    file->temporaryStands = false;
    UnlockTemporaries(&previousMask);
    return renamed;
}

// The new file takes the replaced one's permission bits, and its owner and
// group where this user may give them (root may; others keep their own, and
// a group they are not in is refused them).
bool TakeOwnerAndMode(int fd, const struct stat& replaced)
{
    if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
        // this user's own, then
    }
    return fchmod(fd, replaced.st_mode & 07777) == 0;
}

// A new output's temporary file, into `file`'s record; -1 when the name may not be
// replaced or no temporary file can be made.
int OpenForWriting(const char* path, OpenFile* file)
{
    // What stands at the name decides whether it may be replaced: a regular
    // file with some write permission that this user may write. Anything
    // else, a symbolic link too (lstat), is refused before anything is made,
    // so that only the file beside the input is ever replaced; the rename
    // replaces the name itself, never what it links to.
    struct stat existing;
    bool replacing = lstat(path, &existing) == 0;
    if (!replacing && errno != ENOENT) return -1;
    if (replacing && (!IsReplaceable(existing) || faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)) return -1;
    int fd = OpenTemporary(path, file);
    if (fd >= 0 && replacing && !TakeOwnerAndMode(fd, existing)) {
        close(fd);
        EndTemporary(file, path, false);
        return -1;
    }
    return fd;
}

}  // namespace

FileHandle OpenForReading(const char* path)
{
    // The kind is looked at before the open, and again on the descriptor in
    // case the name was given to something else in between; O_NONBLOCK and
    // O_NOCTTY make even that open do nothing. A folder fails here, as it
    // does on Windows.
    struct stat status;
    if (stat(path, &status) != 0 || !IsRegularFile(status)) return kNoFile;
    int record = ClaimRecord();
    if (record < 0) return kNoFile;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0 && (fstat(fd, &status) != 0 || !IsRegularFile(status))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        ReleaseRecord(record);
        return kNoFile;
    }

    FileHandle handle = TakeRecord(record, fd, false);
    OpenFile* file = &g_files[record];
    uint64_t size = static_cast<uint64_t>(status.st_size);
    file->wholeFile = size <= kBufferBytes;
    file->length = ReadAt(fd, file->buffer, file->wholeFile ? static_cast<uint32_t>(size) : kBufferBytes, 0);
    return handle;
}

FileHandle CreateForWriting(const char* path)
{
    int record = ClaimRecord();
    if (record < 0) return kNoFile;
    int fd = OpenForWriting(path, &g_files[record]);
    if (fd < 0) {
        ReleaseRecord(record);
        return kNoFile;
    }
    return TakeRecord(record, fd, true);
}

bool SeekTo(FileHandle handle, uint64_t offset)
{
    OpenFile* file = FileOf(handle);
    if (!file || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    file->position = offset;
    return true;
}

uint32_t ReadBytes(FileHandle handle, void* buffer, uint32_t size)
{
    OpenFile* file = FileOf(handle);
    if (!file || file->writing) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t got = 0;
    if (file->position < file->length) {
        uint64_t inBuffer = file->length - file->position;
        got = inBuffer < size ? static_cast<uint32_t>(inBuffer) : size;
        memcpy(out, file->buffer + file->position, got);
    }
    if (got < size && !file->wholeFile) got += ReadAt(file->fd, out + got, size - got, file->position + got);
    file->position += got;
    return got;
}

bool WriteBytes(FileHandle handle, const void* data, uint32_t size)
{
    OpenFile* file = FileOf(handle);
    if (!file || !file->writing || file->failed) return false;
    if (size <= kBufferBytes - file->length) {
        memcpy(file->buffer + file->length, data, size);
        file->length += size;
        return true;
    }
    // More than the buffer has room for: what was gathered goes first.
    if (!WriteGathered(file) || !WriteAll(file->fd, static_cast<const uint8_t*>(data), size)) {
        file->failed = true;
        return false;
    }
    return true;
}

bool CloseFile(FileHandle handle)
{
    OpenFile* file = FileOf(handle);
    if (!file) return false;
    if (file->writing) return FinishOutput(handle, nullptr, false);
    bool closed = close(file->fd) == 0;
    ReleaseRecord(static_cast<int>(handle));
    return closed;
}

bool FinishOutput(FileHandle handle, const char* path, bool whole)
{
    OpenFile* file = FileOf(handle);
    if (!file || !file->writing) return false;
    bool complete = whole && !file->failed && WriteGathered(file);
    complete = close(file->fd) == 0 && complete;
    complete = EndTemporary(file, path, complete);
    ReleaseRecord(static_cast<int>(handle));
    return complete;
}

void RemoveTemporaryFiles()
{
    // The lock is never given back: nothing is made or renamed after this.
    while (g_temporariesLock.test_and_set(std::memory_order_acquire)) sched_yield();
    for (const OpenFile& file : g_files)
        if (file.temporaryStands) unlink(file.temporaryPath);
}

bool IsSameFile(FileHandle handle, const char* path)
{
    OpenFile* file = FileOf(handle);
    struct stat open, named;
    return file && fstat(file->fd, &open) == 0 && stat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}
