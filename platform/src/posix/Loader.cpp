#include "platform/Loader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <sys/mman.h>

namespace velmora {

namespace {

thread_local int LoadFailure = 0;

bool Says(const char *Reason, int Code) {
    return std::strstr(Reason, std::strerror(Code)) != nullptr;
}

// Whether the address space could take a mapping the library's size (libcrypto spans under 8 MiB), as
// writable private memory that the commit limit counts too. The loader reports a mapping it was
// refused without a reason, for want of address space or on a noexec mount alike; this tells them apart.
bool AddressSpaceLeft() {
    constexpr std::size_t Span = std::size_t{16} << 20;
    void *Probe = ::mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Probe == MAP_FAILED)
        return errno != ENOMEM;
    ::munmap(Probe, Span);
    return true;
}

// The dynamic loader says why it failed only in words: "out of memory" when it could not even allocate
// its message, else the system's text for the reason after its own.
int FailureOf(const char *Reason) {
    if (!Reason)
        return 0;
    if (std::strcmp(Reason, "out of memory") == 0 || Says(Reason, ENOMEM))
        return ENOMEM;
    if (Says(Reason, EMFILE))
        return EMFILE;
    if (Says(Reason, ENFILE))
        return ENFILE;
    if (std::strstr(Reason, "failed to map segment") && !AddressSpaceLeft())
        return ENOMEM;
    return 0;
}

class TSystemLibraryLoader final : public TLibraryLoader {
public:
    // RTLD_LOCAL keeps the library's symbols out of the global namespace of the process. A load that
    // failed for want of memory raises std::bad_alloc: the library may well be there.
    TLibHandle Load(const char *FileName) override {
        ::dlerror();
        TLibHandle Handle = ::dlopen(FileName, RTLD_NOW | RTLD_LOCAL);
        LoadFailure = Handle ? 0 : FailureOf(::dlerror());
        if (LoadFailure == ENOMEM)
            throw std::bad_alloc();
        return Handle;
    }
    void *GetProc(TLibHandle Handle, const char *Name) override { return ::dlsym(Handle, Name); }
    void Free(TLibHandle Handle) override { ::dlclose(Handle); }
};
} // namespace

int LastLoadFailure() noexcept {
    return LoadFailure;
}

TLibraryLoader &SystemLibraryLoader() {
    static TSystemLibraryLoader Loader;
    return Loader;
}

} // namespace velmora
