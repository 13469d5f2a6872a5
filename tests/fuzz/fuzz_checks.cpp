/*
 * Stops the process with a message on stderr when a check fails, and reads files back in blocks
 * through POSIX calls.
 */
#include "fuzz_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void Broken(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    fputs("invariant broken: ", stderr);
    vfprintf(stderr, format, arguments);
    fputc('\n', stderr);
    va_end(arguments);
    abort();
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes->clear();
    uint8_t block[65536];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) bytes->insert(bytes->end(), block, block + n);
    close(fd);
    // The last read gives 0 at the end of the file and -1 on an error, which leaves a partial
    // result in bytes.
    return n == 0;
}
