// io_same_calls FILE...: the file system calls that the command-line tool
// makes for a converted file, with the same flags, sizes and order, and
// nothing else: no checks, no colour mapping, no log line. Between the I/O
// floor (io_floor) and the tool it shows what the tool's way of reading and
// writing costs (the kind looked at before and after opening, the input read
// whole in one read, a create that refuses anything but a writable regular
// file, the database in one write) apart from what its computing costs. For
// each file in order:
//   stat, open O_RDONLY|O_NONBLOCK|O_NOCTTY, fstat, one pread of the whole
//   file, close;
//   open "<stem>.pdb" O_CREAT|O_EXCL; when it exists, lstat, open it
//   O_WRONLY|O_NONBLOCK|O_NOFOLLOW, fstat, ftruncate to 0; one write of
//   25,704 bytes; close.

#include <cerrno>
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
    int output = open(outputPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (output < 0 && errno == EEXIST) {
        struct stat status;
        if (lstat(outputPath, &status) != 0) return false;
        output = open(outputPath, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (output >= 0 && (fstat(output, &status) != 0 || ftruncate(output, 0) != 0)) {
            close(output);
            return false;
        }
    }
    if (output < 0) return false;
    bool ok = write(output, buffer, kPalmFileSize) == kPalmFileSize;
    return close(output) == 0 && ok;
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
