// io_same_calls FILE...: the file system calls that the command-line tool
// makes for a converted file, with the same flags, sizes and order, and
// nothing else: no checks, no colour mapping, no log line. Between the I/O
// floor (io_floor) and the tool it shows what the tool's way of reading and
// writing costs (the kind looked at before and after opening, the input read
// whole in one read, the database written whole to a temporary file beside
// it and renamed over its name, the signals held while a temporary file is
// made or renamed) apart from what its computing costs. For each file in
// order:
//   stat, open O_RDONLY|O_NONBLOCK|O_NOCTTY, fstat, one pread of the whole
//   file, close;
//   lstat "<stem>.pdb"; when it exists, access W_OK (effective ids);
//   signals blocked, getpid, open ".<stem>.pdb.quorvel-PID-N" O_CREAT|O_EXCL,
//   signals restored; when the output existed, fchown and fchmod to its
//   owner and mode; one write of 25,704 bytes; close; signals blocked,
//   rename over "<stem>.pdb", signals restored.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kPathBufferSize = 260;
const int kPalmFileSize = 25704;
const size_t kInputBuffer = 32 * 1024;  // the tool's: larger inputs are read in parts

bool ReadInput(const char* path, unsigned char* buffer)
{
    struct stat status;
    if (stat(path, &status) != 0) return false;
    int input = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (input < 0) return false;
    bool ok = fstat(input, &status) == 0;
    size_t size = static_cast<size_t>(status.st_size) < kInputBuffer ? static_cast<size_t>(status.st_size) : kInputBuffer;
    ok = ok && pread(input, buffer, size, 0) == static_cast<ssize_t>(size);
    return close(input) == 0 && ok;
}

bool WriteOutput(const char* outputPath, const unsigned char* buffer)
{
    static unsigned temporaryCount = 0;
    struct stat status;
    bool exists = lstat(outputPath, &status) == 0;
    if (exists && faccessat(AT_FDCWD, outputPath, W_OK, AT_EACCESS) != 0) return false;
    const char* slash = strrchr(outputPath, '/');
    size_t folderLength = slash ? static_cast<size_t>(slash - outputPath) + 1 : 0;
    char temporaryPath[kPathBufferSize + 64];
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    snprintf(temporaryPath, sizeof temporaryPath, "%.*s.%s.quorvel-%ld-%u", static_cast<int>(folderLength), outputPath,
             outputPath + folderLength, static_cast<long>(getpid()), temporaryCount++);
    int output = open(temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (output < 0) return false;
    bool ok = !exists || (fchown(output, status.st_uid, status.st_gid) == 0 && fchmod(output, status.st_mode & 07777) == 0);
    ok = ok && write(output, buffer, kPalmFileSize) == kPalmFileSize;
    ok = close(output) == 0 && ok;
    sigprocmask(SIG_BLOCK, &all, &before);
    ok = ok && rename(temporaryPath, outputPath) == 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    static unsigned char buffer[kInputBuffer];
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        size_t length = strnlen(argv[i], kPathBufferSize);
        if (length < 4 || length >= kPathBufferSize || !ReadInput(argv[i], buffer)) {
            ++failures;
            continue;
        }
        char outputPath[kPathBufferSize];
        memcpy(outputPath, argv[i], length + 1);
        memcpy(outputPath + length - 4, ".pdb", 4);
        if (!WriteOutput(outputPath, buffer)) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
