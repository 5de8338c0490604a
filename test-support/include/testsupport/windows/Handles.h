#pragma once
// The platform's one handle owner (native::TFileHandle) for the HANDLEs a Windows test gets from the
// system directly: a file another program would open, a pipe, a process, a token.

#include "platform/NativeFile.h"

#include <windows.h>

namespace velmora::testing {

// Owns Handle. The two ways a call says it gave none (a null process or token handle, an invalid file
// handle) both own nothing.
inline native::TFileHandle Own(HANDLE Handle) noexcept {
    if (Handle == nullptr || Handle == INVALID_HANDLE_VALUE)
        return native::TFileHandle();
    return native::TFileHandle(reinterpret_cast<native::THandle>(Handle));
}

// The handle a system call takes; INVALID_HANDLE_VALUE when File owns none.
inline HANDLE Raw(const native::TFileHandle &File) noexcept {
    return reinterpret_cast<HANDLE>(File.Get());
}

} // namespace velmora::testing
