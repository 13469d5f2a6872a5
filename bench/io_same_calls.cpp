// io_same_calls FILE...: the file system calls that the command-line tool
// makes for a converted file, with the same flags, sizes and order, and
// nothing else: no checks, no colour mapping, no log line. Between the I/O
// floor (io_floor) and the tool it shows what the tool's defined way of
// reading and writing costs (the regular-file check, three reads and a seek,
// a create that refuses read-only files, four writes) apart from what its
// computing costs. For each file in order:
//   open O_RDONLY|O_NONBLOCK, fstat, read 54, read 1,024, lseek to 1,078,
//   read 25,600, close;
//   open "<stem>.pdb" O_CREAT|O_EXCL; when it exists, open it O_WRONLY|O_NOFOLLOW,
//   fstat, ftruncate to 0; write 80, 8, 16 and 25,600 bytes; close.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kPathBufferSize = 260;

bool ReadInput(const char* path, unsigned char* buffer)
{
    int input = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (input < 0) return false;
    struct stat status;
    bool ok = fstat(input, &status) == 0 && read(input, buffer, 54) == 54 && read(input, buffer + 54, 1024) == 1024 &&
              lseek(input, 1078, SEEK_SET) == 1078 && read(input, buffer + 1078, 25600) == 25600;
    return close(input) == 0 && ok;
}

bool WriteOutput(const char* outputPath, const unsigned char* buffer)
{
    int output = open(outputPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (output < 0 && errno == EEXIST) {
        output = open(outputPath, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        struct stat status;
        if (output >= 0 && (fstat(output, &status) != 0 || ftruncate(output, 0) != 0)) {
            close(output);
            return false;
        }
    }
    if (output < 0) return false;
    bool ok = write(output, buffer, 80) == 80 && write(output, buffer + 80, 8) == 8 &&
              write(output, buffer + 88, 16) == 16 && write(output, buffer + 104, 25600) == 25600;
    return close(output) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    static unsigned char buffer[32 * 1024];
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
