#pragma once
// The platform's one handle owner (native::TFileHandle) for the descriptors a POSIX test gets from the
// system directly (open, pipe, socketpair).

#include "platform/NativeFile.h"

namespace velmora::testing {

// Owns Descriptor; a failed call's -1 owns nothing.
inline native::TFileHandle Own(int Descriptor) noexcept {
    return native::TFileHandle(Descriptor < 0 ? native::NoHandle : native::THandle{Descriptor});
}

// The descriptor a system call takes; -1 when File owns none.
inline int Raw(const native::TFileHandle &File) noexcept {
    return static_cast<int>(File.Get());
}

} // namespace velmora::testing
