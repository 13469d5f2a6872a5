#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX has no share modes; files are opened without any.
//
// The conversion reads a bitmap in three reads and a seek and writes a
// database in four writes, the pattern of its Windows calls. Here an input is
// read whole into its record's buffer when it is opened, and a database is
// gathered there and written with one write when it is closed: one read and
// one write per file, as any program that copies a file makes them. The
// buffer holds a 160 × 160 8-bit bitmap with the longest information header
// and a full palette (26,762 bytes), and the database (25,704 bytes); a larger
// input is read from the file beyond it.

namespace {

const uint32_t kBufferBytes = 32 * 1024;

// More than the conversions ever hold at once: one holds an input or a
// database, and the command-line tool converts pictures on as many threads
// as the machine has cores, at most kMaxThreads (file_io.h). A record's
// buffer is touched only when it is used.
const int kMaxOpenFiles = 2 * kMaxThreads + 2;

// Taking a free record and giving it back are the only steps that touch
// records of other threads.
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

// A new file, or a replaced one as below; -1 when neither can be had.
int OpenForWriting(const char* path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;

    // Replacing an existing file. Something else of that name is refused
    // before it is opened, a symbolic link too (lstat, O_NOFOLLOW), so that
    // nothing but the file beside the input is ever written; the descriptor
    // is checked again in case the name changed hands in between.
    struct stat status;
    if (lstat(path, &status) != 0 || !IsReplaceable(status)) return -1;
    fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (fstat(fd, &status) != 0 || !IsReplaceable(status) || ftruncate(fd, 0) != 0) {
        close(fd);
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
    int fd = OpenForWriting(path);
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
    bool complete = true;
    if (file->writing) complete = !file->failed && WriteGathered(file);
    complete = close(file->fd) == 0 && complete;
    ReleaseRecord(static_cast<int>(handle));
    return complete;
}

bool RemoveFile(const char* path) { return unlink(path) == 0; }

bool IsSameFile(FileHandle handle, const char* path)
{
    OpenFile* file = FileOf(handle);
    struct stat open, named;
    return file && fstat(file->fd, &open) == 0 && stat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}
