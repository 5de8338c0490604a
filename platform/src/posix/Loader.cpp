#include "platform/Loader.h"

#include <dlfcn.h>

namespace velmora {

namespace {
class TSystemLibraryLoader final : public TLibraryLoader {
public:
    // RTLD_LOCAL keeps the library's symbols out of the global namespace of the process.
    TLibHandle Load(const char *FileName) override { return ::dlopen(FileName, RTLD_NOW | RTLD_LOCAL); }
    void *GetProc(TLibHandle Handle, const char *Name) override { return ::dlsym(Handle, Name); }
    void Free(TLibHandle Handle) override { ::dlclose(Handle); }
};
} // namespace

TLibraryLoader &SystemLibraryLoader() {
    static TSystemLibraryLoader Loader;
    return Loader;
}

} // namespace velmora
