#include "picture_module_loader.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

const char kInstalledFolder[] = "../lib/quorvel/";

// glibc's messages start with the file's path, which our line names already.
const char* LoaderReason(const char* path)
{
    const char* reason = dlerror();
    if (!reason) return "unknown reason";
    size_t length = strlen(path);
    if (strncmp(reason, path, length) == 0 && strncmp(reason + length, ": ", 2) == 0) reason += length + 2;
    return reason;
}

// The folder of the running tool, with its final '/', from the kernel's link
// to it (the real file, whatever name it was started by).
bool ToolFolder(char folder[PATH_MAX])
{
    ssize_t length = readlink("/proc/self/exe", folder, PATH_MAX);
    if (length <= 0 || length >= PATH_MAX) return false;
    folder[length] = '\0';
    char* lastSlash = strrchr(folder, '/');
    if (!lastSlash) return false;
    lastSlash[1] = '\0';
    return true;
}

}  // namespace

bool LoadPictureModule(PictureModule* loaded)
{
    char folder[PATH_MAX];
    if (!ToolFolder(folder)) {
        fprintf(stderr, "quorvel: cannot find the folder of the tool, where the picture module %s is\n",
                kPictureModuleFile);
        return false;
    }
    // Beside the tool when it is there; otherwise where it is installed,
    // and a failure names that place.
    char path[PATH_MAX + sizeof kInstalledFolder + sizeof kPictureModuleFile];
    snprintf(path, sizeof path, "%s%s", folder, kPictureModuleFile);
    if (access(path, F_OK) != 0) snprintf(path, sizeof path, "%s%s%s", folder, kInstalledFolder, kPictureModuleFile);

    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "quorvel: cannot load the picture module %s: %s\n", path, LoaderReason(path));
        return false;
    }
    // A module of another build is refused before anything of it is called.
    const PictureModuleInterface* interface =
        static_cast<const PictureModuleInterface*>(dlsym(module, kPictureModuleInterfaceName));
    if (!interface || interface->version != kPictureModuleVersion || interface->optionsSize != sizeof(PictureOptions)) {
        fprintf(stderr, "quorvel: the picture module %s was not built with this tool; build them together (make native) "
                        "or install them together (make install)\n", path);
        return false;
    }
    const char* const names[] = {kPictureModuleEntry, kPictureModuleRemoveTemporaryFiles};
    void* symbols[2];
    for (int i = 0; i < 2; ++i) {
        symbols[i] = dlsym(module, names[i]);
        if (!symbols[i]) {
            fprintf(stderr, "quorvel: the picture module %s has no %s: %s\n", path, names[i], LoaderReason(path));
            return false;
        }
    }
    loaded->convert = reinterpret_cast<PictureModuleEntry>(symbols[0]);
    loaded->removeTemporaryFiles = reinterpret_cast<RemoveTemporaryFilesFunction>(symbols[1]);
    return true;
}
