#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX has no share modes; files are opened without any.

FileHandle OpenForReading(const char* path)
{
    // O_NONBLOCK keeps a FIFO named like a bitmap from blocking the open; only
    // regular files are taken, so a folder fails here as it does on Windows.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return kNoFile;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return kNoFile;
    }
    return fd;
}

FileHandle CreateForWriting(const char* path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd < 0 ? kNoFile : fd;

    // Replacing an existing file. Windows refuses a read-only one even to an
    // administrator, where root on POSIX could write it, so a file without any
    // write permission is refused before it is truncated. A symbolic link of
    // that name is refused too, so that nothing but the file beside the input
    // is ever written. O_NONBLOCK keeps a FIFO of that name from blocking.
    fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return kNoFile;
    struct stat status;
    bool replaceable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ftruncate(fd, 0) == 0;
    if (!replaceable) {
        close(fd);
        return kNoFile;
    }
    return fd;
}

bool SeekTo(FileHandle file, uint64_t offset)
{
    return lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

uint32_t ReadBytes(FileHandle file, void* buffer, uint32_t size)
{
    uint32_t got = 0;
    while (got < size) {
        ssize_t n = read(static_cast<int>(file), static_cast<char*>(buffer) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<uint32_t>(n);
    }
    return got;
}

bool WriteBytes(FileHandle file, const void* data, uint32_t size)
{
    uint32_t written = 0;
    while (written < size) {
        ssize_t n = write(static_cast<int>(file), static_cast<const char*>(data) + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<uint32_t>(n);
    }
    return true;
}

bool CloseFile(FileHandle file) { return close(static_cast<int>(file)) == 0; }

bool RemoveFile(const char* path) { return unlink(path) == 0; }

bool IsSameFile(FileHandle file, const char* path)
{
    struct stat open, named;
    return fstat(static_cast<int>(file), &open) == 0 && stat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}
