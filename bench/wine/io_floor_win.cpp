// io_floor_win: the file work a drop of bitmaps costs and nothing else, as the
// floor for Quorvel's drop times under Wine. For each path listed in LISTFILE
// (one per line, code page 932): open it, read it whole (up to 32 KB), close it,
// create the path with its last four bytes changed to ".pdb" and write 25,704
// bytes to it, close it; with the same Win32 calls and parameters as the
// conversion. Prints the microseconds the files took, from the first open to
// the last close, so the program's own start is not counted.
//
//   io_floor_win LISTFILE

#include <windows.h>

#include <cstdio>
#include <cstring>

static char g_input[32768];
static char g_output[25704];

static void CopyOneFile(const char* path)
{
    HANDLE input = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return;
    DWORD count = 0;
    ReadFile(input, g_input, sizeof g_input, &count, nullptr);
    CloseHandle(input);

    char outputPath[MAX_PATH];
    size_t length = strlen(path);
    if (length < 4 || length >= sizeof outputPath) return;
    memcpy(outputPath, path, length + 1);
    memcpy(outputPath + length - 4, ".pdb", 4);
    HANDLE output = CreateFileA(outputPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return;
    WriteFile(output, g_output, sizeof g_output, &count, nullptr);
    CloseHandle(output);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: io_floor_win LISTFILE\n", stderr);
        return 2;
    }
    FILE* list = fopen(argv[1], "rb");
    if (!list) {
        fprintf(stderr, "io_floor_win: cannot read %s\n", argv[1]);
        return 1;
    }
    // Read the whole list first, so its reading is not timed.
    static char paths[2000][MAX_PATH];
    int count = 0;
    while (count < 2000 && fgets(paths[count], MAX_PATH, list)) {
        paths[count][strcspn(paths[count], "\r\n")] = '\0';
        if (paths[count][0]) ++count;
    }
    fclose(list);

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < count; ++i) CopyOneFile(paths[i]);
    QueryPerformanceCounter(&end);
    printf("%d files %lld us\n", count, (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart);
    return 0;
}
