// io_floor FILE...: the least file I/O that any converter of these files has
// to do, as a yardstick for the command-line tool. For each file in order:
// open it, read it to the end, close it, then create "<stem>.pdb" beside it
// (the last four bytes of the name replaced, as the tool does), write 25,704
// bytes to it in one write and close it. No checks, no mapping, no output on
// the terminal. A file that cannot be opened is skipped.

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kPalmFileSize = 25704;  // what the tool writes for every converted file
const int kPathBufferSize = 260;

size_t ReadToEnd(int fd, unsigned char* buffer, size_t capacity)
{
    size_t got = 0;
    ssize_t n;
    while (got < capacity && (n = read(fd, buffer + got, capacity - got)) > 0) got += static_cast<size_t>(n);
    return got;
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    size_t written = 0;
    ssize_t n;
    while (written < size && (n = write(fd, data + written, size - written)) > 0) written += static_cast<size_t>(n);
    return written == size;
}

}  // namespace

int main(int argc, char** argv)
{
    static unsigned char buffer[64 * 1024];
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const char* path = argv[i];
        size_t length = strnlen(path, kPathBufferSize);
        if (length < 4 || length >= kPathBufferSize) {
            ++failures;
            continue;
        }
        int input = open(path, O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            ++failures;
            continue;
        }
        ReadToEnd(input, buffer, sizeof buffer);
        close(input);

        char outputPath[kPathBufferSize];
        memcpy(outputPath, path, length + 1);
        memcpy(outputPath + length - 4, ".pdb", 4);
        int output = open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (output < 0) {
            ++failures;
            continue;
        }
        if (!WriteAll(output, buffer, kPalmFileSize)) ++failures;
        if (close(output) != 0) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
