#include "platform/Loader.h"

#include "platform/UnicodeString.h"

#include <new>

#include <windows.h>

namespace velmora {

namespace {

thread_local int LoadFailure = 0;
class TSystemLibraryLoader final : public TLibraryLoader {
public:
    // A bare name is looked for in the program's folder first, then in System32, and never in the
    // current folder or along PATH, where anyone who can write a file could plant a library of that
    // name. The library's own dependencies are searched the same way.
    // A load that failed for want of memory raises std::bad_alloc: the library may well be there.
    TLibHandle Load(const char *FileName) override {
        const UnicodeString Name = Utf8ToUnicode(FileName);
        const HMODULE Module =
            ::LoadLibraryExW(reinterpret_cast<const wchar_t *>(Name.c_str()), nullptr,
                             LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        const DWORD Error = Module ? 0 : ::GetLastError();
        const bool Memory =
            Error == ERROR_NOT_ENOUGH_MEMORY || Error == ERROR_OUTOFMEMORY || Error == ERROR_COMMITMENT_LIMIT;
        LoadFailure = Memory || Error == ERROR_TOO_MANY_OPEN_FILES ? static_cast<int>(Error) : 0;
        if (Memory)
            throw std::bad_alloc();
        return Module;
    }
    void *GetProc(TLibHandle Handle, const char *Name) override {
        return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(Handle), Name));
    }
    void Free(TLibHandle Handle) override { ::FreeLibrary(static_cast<HMODULE>(Handle)); }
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
