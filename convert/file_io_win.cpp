#include "file_io.h"

#include <windows.h>

static HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// kNoFile is INVALID_HANDLE_VALUE, ((HANDLE)(LONG_PTR)-1), as an integer.

// A name such as NUL.bmp, CON.bmp or COM1.bmp, in any folder, names a device
// before Windows 11, and reading one could hang the window or give bytes of
// no file; writing a database to NUL.pdb would seem to succeed and keep
// nothing. Only a file on a disk is taken.
static FileHandle DiskFileOnly(HANDLE file)
{
    if (file == INVALID_HANDLE_VALUE) return kNoFile;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(file);
}

FileHandle OpenForReading(const char* path)
{
    return DiskFileOnly(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
}

FileHandle CreateForWriting(const char* path)
{
    return DiskFileOnly(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool SeekTo(FileHandle file, uint64_t offset)
{
    // Passing the high half makes the low half an unsigned offset; without it
    // offsets from 2 GiB up would count as negative and the seek would fail.
    LONG high = static_cast<LONG>(offset >> 32);
    DWORD low = SetFilePointer(AsHandle(file), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

uint32_t ReadBytes(FileHandle file, void* buffer, uint32_t size)
{
    DWORD got = 0;
    if (!ReadFile(AsHandle(file), buffer, size, &got, nullptr)) return 0;
    return got;
}

bool WriteBytes(FileHandle file, const void* data, uint32_t size)
{
    DWORD written = 0;
    return WriteFile(AsHandle(file), data, size, &written, nullptr) && written == size;
}

bool CloseFile(FileHandle file) { return CloseHandle(AsHandle(file)) != 0; }

// The file was written in place, so one that did not go out whole is deleted.
bool FinishOutput(FileHandle output, const char* path, bool whole)
{
    bool closed = CloseFile(output);
    if (whole && closed) return true;
    DeleteFileA(path);
    return false;
}

// A file is the same when its volume and its index on the volume are. Opening
// the name with no access at all reads only its attributes, so a file that
// another opener holds with share mode 0 (the input itself) can be opened so.
bool IsSameFile(FileHandle file, const char* path)
{
    HANDLE named = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION open, other;
    bool same = GetFileInformationByHandle(AsHandle(file), &open) && GetFileInformationByHandle(named, &other) &&
                open.dwVolumeSerialNumber == other.dwVolumeSerialNumber && open.nFileIndexHigh == other.nFileIndexHigh &&
                open.nFileIndexLow == other.nFileIndexLow;
    CloseHandle(named);
    return same;
}
