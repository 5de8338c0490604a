#pragma once
// Shared libraries loaded at run time by file name. Tests put a fake loader in place of the system's,
// so that product code runs unchanged against a library that fails where the test wants.

#include <string>

namespace velmora {

using TLibHandle = void *;

class TLibraryLoader {
public:
    virtual ~TLibraryLoader() = default;
    // The platform's usual search for a bare file name; null when the library can't be loaded, and
    // std::bad_alloc when that was for want of memory.
    virtual TLibHandle Load(const char *FileName) = 0;
    // The exact ASCII name's address, or null.
    virtual void *GetProc(TLibHandle Handle, const char *Name) = 0;
    virtual void Free(TLibHandle Handle) = 0;
};

// The system's loader (dlopen / dlsym / dlclose).
TLibraryLoader &SystemLibraryLoader();

// Why the calling thread's last load through the system's loader failed, as the system's code, where
// that is a want of resources a user can act on (too many open files, out of memory); 0 after a load
// that worked or failed otherwise (no such library). A message about the failed load can then say why.
int LastLoadFailure() noexcept;

// The loader in use; the system's unless a test installed another.
TLibraryLoader &CurrentLibraryLoader();

// Installs Loader (null restores the system's) and returns the one it replaces.
TLibraryLoader *SetLibraryLoader(TLibraryLoader *Loader);

// Installs a loader for one scope, restoring the previous one on the way out.
class TScopedLibraryLoader {
public:
    explicit TScopedLibraryLoader(TLibraryLoader &Loader) : FPrevious(SetLibraryLoader(&Loader)) {}
    ~TScopedLibraryLoader() { SetLibraryLoader(FPrevious); }
    TScopedLibraryLoader(const TScopedLibraryLoader &) = delete;
    TScopedLibraryLoader &operator=(const TScopedLibraryLoader &) = delete;

private:
    TLibraryLoader *FPrevious;
};

inline TLibHandle LoadSharedLibrary(const char *FileName) {
    return CurrentLibraryLoader().Load(FileName);
}
inline void *GetSharedLibraryProc(TLibHandle Handle, const char *Name) {
    return CurrentLibraryLoader().GetProc(Handle, Name);
}
inline void FreeSharedLibrary(TLibHandle Handle) {
    CurrentLibraryLoader().Free(Handle);
}

} // namespace velmora
