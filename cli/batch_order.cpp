#include "batch_order.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "picture_paths.h"

namespace {

enum PlaceKind {
    kFileItself,    // device and inode of the file there
    kFolderEntry,   // device and inode of the folder, and the name in it
    kPathAsGiven,   // a folder that cannot be looked at: the path's own bytes
};

// Where a file meets others.
struct Place {
    PlaceKind kind;
    dev_t device;
    ino_t inode;
    const char* name;  // kFolderEntry: the name in the folder; kPathAsGiven: the path
    size_t nameLength;
    int file;
};

int ComparePlaces(const void* left, const void* right)
{
    const Place& a = *static_cast<const Place*>(left);
    const Place& b = *static_cast<const Place*>(right);
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.device != b.device) return a.device < b.device ? -1 : 1;
    if (a.inode != b.inode) return a.inode < b.inode ? -1 : 1;
    if (a.nameLength != b.nameLength) return a.nameLength < b.nameLength ? -1 : 1;
    if (int names = memcmp(a.name, b.name, a.nameLength)) return names;
    return a.file < b.file ? -1 : a.file > b.file;
}

bool SamePlace(const Place& a, const Place& b)
{
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.nameLength == b.nameLength &&
           memcmp(a.name, b.name, a.nameLength) == 0;
}

// The files of a batch mostly share a folder: its identity is looked up once
// for a run of them.
struct FolderLookup {
    char folder[PATH_MAX];
    bool found;
    struct stat status;
};

bool LookUpFolder(const char* path, size_t folderLength, FolderLookup* last)
{
    if (folderLength == 0) return LookUpFolder(".", 1, last);
    if (folderLength >= PATH_MAX) return false;
    if (strncmp(last->folder, path, folderLength) == 0 && last->folder[folderLength] == '\0') return last->found;
    memcpy(last->folder, path, folderLength);
    last->folder[folderLength] = '\0';
    last->found = stat(last->folder, &last->status) == 0;
    return last->found;
}

// Adds the places of `path` to places[*count …]. An input that is a symbolic
// link to nothing gives *danglingLink.
void AddPlaces(const char* path, int file, FolderLookup* folders, Place* places, int* count, bool* danglingLink)
{
    const char* lastSlash = strrchr(path, '/');
    size_t folderLength = lastSlash ? size_t(lastSlash - path) : 0;
    if (lastSlash == path) folderLength = 1;  // "/name": the root
    const char* name = lastSlash ? lastSlash + 1 : path;
    if (LookUpFolder(path, folderLength, folders))
        places[(*count)++] =
            Place{kFolderEntry, folders->status.st_dev, folders->status.st_ino, name, strlen(name), file};
    else
        places[(*count)++] = Place{kPathAsGiven, 0, 0, path, strlen(path), file};

    struct stat status;
    if (stat(path, &status) == 0) {
        places[(*count)++] = Place{kFileItself, status.st_dev, status.st_ino, "", 0, file};
    } else if (danglingLink) {
        *danglingLink = *danglingLink || (lstat(path, &status) == 0 && S_ISLNK(status.st_mode));
    }
}

// The outputs the picture path may write for `path` (picture_paths.h), or
// none; false when memory ran out.
bool FindOutputs(const char* path, const PictureOptions& options, PicturePaths* outputs)
{
    *outputs = PicturePaths{nullptr, nullptr, {}};
    if (options.fit == kFitNone) return !HasBitmapExtension(path) || MakeBitmapPaths(path, outputs);
    bool noFileName;
    return MakePicturePaths(path, outputs, &noFileName) || noFileName;
}

void AddWait(FileTurn* turn, int earlier)
{
    for (int i = 0; i < turn->waitCount; ++i)
        if (turn->waitsFor[i] == earlier) return;
    if (turn->waitCount < kMaxWaits) turn->waitsFor[turn->waitCount++] = earlier;
}

}  // namespace

bool FindTurns(char** paths, int count, const PictureOptions& options, FileTurn* turns)
{
    const int kPlacesPerFile = 2 * 3;  // by name and by identity, for the input, database and preview
    Place* places = static_cast<Place*>(malloc(sizeof(Place) * kPlacesPerFile * size_t(count)));
    PicturePaths* outputs = static_cast<PicturePaths*>(calloc(size_t(count), sizeof(PicturePaths)));
    FolderLookup* folders = static_cast<FolderLookup*>(calloc(1, sizeof(FolderLookup)));
    bool found = places && outputs && folders;
    int placeCount = 0;
    for (int file = 0; file < count && found; ++file) {
        turns[file] = FileTurn{{}, 0, false};
        AddPlaces(paths[file], file, folders, places, &placeCount, &turns[file].alone);
        found = FindOutputs(paths[file], options, &outputs[file]);
        if (found && outputs[file].database)
            AddPlaces(outputs[file].database, file, folders, places, &placeCount, nullptr);
        if (found && outputs[file].preview && options.preview)
            AddPlaces(outputs[file].preview, file, folders, places, &placeCount, nullptr);
    }
    if (found) {
        // Sorted by place, then by file: each file waits for the one before
        // it at each of its places.
        qsort(places, size_t(placeCount), sizeof(Place), ComparePlaces);
        for (int i = 1; i < placeCount; ++i) {
            int earlier = i - 1;
            while (earlier >= 0 && places[earlier].file == places[i].file && SamePlace(places[earlier], places[i]))
                --earlier;
            if (earlier >= 0 && SamePlace(places[earlier], places[i]))
                AddWait(&turns[places[i].file], places[earlier].file);
        }
    }
    for (int file = 0; outputs && file < count; ++file) FreePicturePaths(&outputs[file]);
    free(places);
    free(outputs);
    free(folders);
    return found;
}
