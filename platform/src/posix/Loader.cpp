#include "platform/Loader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <dlfcn.h>

namespace velmora {

namespace {

// The dynamic loader says why it failed only in words: "out of memory" when it could not even allocate
// its message, else the system's text for ENOMEM after its own. (A mapping it was refused, for want of
// address space or on a noexec mount alike, it reports without a reason, so that stays a failed load.)
bool OutOfMemory(const char *Reason) {
    return Reason &&
           (std::strcmp(Reason, "out of memory") == 0 || std::strstr(Reason, std::strerror(ENOMEM)));
}

class TSystemLibraryLoader final : public TLibraryLoader {
public:
    // RTLD_LOCAL keeps the library's symbols out of the global namespace of the process. A load that
    // failed for want of memory raises std::bad_alloc: the library may well be there.
    TLibHandle Load(const char *FileName) override {
        ::dlerror();
        TLibHandle Handle = ::dlopen(FileName, RTLD_NOW | RTLD_LOCAL);
        if (!Handle && OutOfMemory(::dlerror()))
            throw std::bad_alloc();
        return Handle;
    }
    void *GetProc(TLibHandle Handle, const char *Name) override { return ::dlsym(Handle, Name); }
    void Free(TLibHandle Handle) override { ::dlclose(Handle); }
};
} // namespace

TLibraryLoader &SystemLibraryLoader() {
    static TSystemLibraryLoader Loader;
    return Loader;
}

} // namespace velmora
