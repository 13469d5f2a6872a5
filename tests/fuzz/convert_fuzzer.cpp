// libFuzzer target: the conversion of one file made of arbitrary bytes, through
// the real POSIX file operations, checked against what every conversion must
// keep to whatever the file holds:
//   - exactly one line, the one the file's first header fields call for, or
//     the memory alert alone;
//   - a database only after the success line, exactly 25,704 bytes, named after
//     the stem, with the constant header bytes and only palette indices that
//     the mapping can give;
//   - no file in the folder but the input and that database;
//   - the input unchanged, and no file left open;
//   - the same database from a second conversion, run over a stack filled
//     with other bytes, so that a byte the conversion reads without setting
//     it shows (the sanitizers here do not look for those).
// A broken rule aborts with a message, which libFuzzer keeps as a crash.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert.h"
#include "fuzz_checks.h"
#include "outcome_texts.h"
#include "palette.h"
#include "palm_format.h"
#include "palm_golden.h"

namespace {

std::vector<std::string> g_lines;
int g_alerts = 0;
std::string g_folder, g_inputPath, g_outputPath;

std::string Line(const char* format, const std::string& path)
{
    char line[1024];
    snprintf(line, sizeof line, format, path.c_str());
    return line;
}

// Header fields as the file gives them; bytes it lacks are zero.
uint32_t FieldAt(const uint8_t* data, size_t size, size_t offset, int length)
{
    uint32_t value = 0;
    for (int i = length - 1; i >= 0; --i) value = value << 8 | (offset + i < size ? data[offset + i] : 0);
    return value;
}

// The line the checks must give, worked out here from the raw bytes.
const char* ExpectedFormat(const uint8_t* data, size_t size)
{
    if (size < 2 || data[0] != 'B' || data[1] != 'M') return kLineNotABitmap;
    if (FieldAt(data, size, 18, 4) != 160 || FieldAt(data, size, 22, 4) != 160) return kLineBadSize;
    if (FieldAt(data, size, 28, 2) != 8) return kLineBadColourCount;
    return kLineDone;
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) Broken("cannot list %s", folder.c_str());
    while (dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

int OpenDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) Broken("cannot list /proc/self/fd");
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

void RemoveFolder()
{
    unlink(g_inputPath.c_str());
    unlink(g_outputPath.c_str());
    rmdir(g_folder.c_str());
}

// Fills the stack below the caller with a pattern that the next conversion
// starts on.
__attribute__((noinline)) void FillStack(uint8_t pattern)
{
    uint8_t area[64 * 1024];
    memset(area, pattern, sizeof area);
    asm volatile("" : : "r"(area) : "memory");  // keeps the fill from being left out
}

void CheckDatabase(const std::vector<uint8_t>& database)
{
    if (database.size() != size_t(kPalmFileSize)) Broken("the database has %zu bytes", database.size());
    const uint8_t name[kDatabaseNameSize] = {'f', 'u', 'z', 'z'};
    if (memcmp(database.data(), name, sizeof name) != 0) Broken("the name field is not the stem");
    if (memcmp(database.data() + 32, kConstantHeaderBytes, sizeof kConstantHeaderBytes) != 0)
        Broken("bytes 32-103 differ from the constant header");
    for (size_t i = kPixelsOffset; i < database.size(); ++i)
        if (database[i] >= kFirstUnused) Broken("pixel %zu is index %d, which no colour maps to", i, database[i]);
}

}  // namespace

void AppendLog(const char* text) { g_lines.push_back(text); }

void ShowAlert(const char* text, unsigned style)
{
    if (strcmp(text, kAlertOutOfMemory) != 0 || style != kAlertTopmost) Broken("an alert other than exhausted memory");
    ++g_alerts;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvel-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) Broken("cannot make a temporary folder");
    g_folder = pattern;
    g_inputPath = g_folder + "/fuzz.bmp";
    g_outputPath = g_folder + "/fuzz.pdb";
    atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = open(g_inputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || (size > 0 && write(fd, data, size) != ssize_t(size)) || close(fd) != 0)
        Broken("cannot write the input file");

    g_lines.clear();
    g_alerts = 0;
    int openBefore = OpenDescriptors();
    FillStack(0xA5);
    ConvertBitmapFile(g_inputPath.c_str());
    if (OpenDescriptors() != openBefore) Broken("the conversion left a file open");

    std::vector<uint8_t> input;
    if (!ReadWhole(g_inputPath, &input) || input.size() != size || (size > 0 && memcmp(input.data(), data, size) != 0))
        Broken("the input file changed");

    std::vector<uint8_t> database;
    bool written = ReadWhole(g_outputPath, &database);
    size_t expectedFiles = written ? 2 : 1;
    if (FolderNames(g_folder).size() != expectedFiles) Broken("files other than the input and its database appeared");

    if (g_alerts == 1) {
        if (!g_lines.empty()) Broken("a line came with the memory alert");
        if (written) Broken("a database was written despite the memory alert");
    } else {
        if (g_lines.size() != 1) Broken("%zu lines for one file", g_lines.size());
        const char* format = ExpectedFormat(data, size);
        if (g_lines[0] != Line(format, g_inputPath)) Broken("wrong line: %s", g_lines[0].c_str());
        if (format == kLineDone)
            CheckDatabase(database);
        else if (written)
            Broken("a database was written for a file that failed its checks");
    }
    if (!written) return 0;

    unlink(g_outputPath.c_str());
    g_lines.clear();
    FillStack(0x5A);
    ConvertBitmapFile(g_inputPath.c_str());
    std::vector<uint8_t> again;
    if (!ReadWhole(g_outputPath, &again) || again != database) Broken("a second conversion wrote another database");
    unlink(g_outputPath.c_str());
    return 0;
}
