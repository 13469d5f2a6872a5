// A picture module of another build, for cli_module_test.cpp: one built
// before modules said their interface, or (with STALE_INTERFACE_VERSION) one
// of another interface. Its entry point says that it was called, which the
// tool must never let happen.
#include <cstdint>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) void QuorvelConvertPictureFile(const char*, const void*,
                                                                                  void (*)(const char*))
{
    puts("the stale module was called");
}

#ifdef STALE_INTERFACE_VERSION
struct StaleInterface {
    uint32_t version;
    uint32_t optionsSize;
};
extern "C" __attribute__((visibility("default"))) const StaleInterface QuorvelPictureModuleInterface = {
    STALE_INTERFACE_VERSION, 6};
#endif
