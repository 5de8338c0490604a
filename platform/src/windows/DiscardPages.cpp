#include "platform/Memory.h"

#include <cstdint>

#include <windows.h>

namespace velmora {

// MEM_RESET marks the pages' contents as no longer needed, keeping them committed (and unchanged when
// it fails); unlocking pages that were never locked then takes them out of the working set at once.
// (DiscardVirtualMemory does both in one call, but only from Windows 8.1 on, and Wine lacks it.)
void DiscardPages(void *Buffer, std::size_t Bytes) noexcept {
    static const auto Page = [] {
        SYSTEM_INFO Info;
        ::GetSystemInfo(&Info);
        return static_cast<std::uintptr_t>(Info.dwPageSize);
    }();
    const auto Begin = (reinterpret_cast<std::uintptr_t>(Buffer) + Page - 1) & ~(Page - 1);
    const auto End = (reinterpret_cast<std::uintptr_t>(Buffer) + Bytes) & ~(Page - 1);
    if (End <= Begin)
        return;
    void *const First = reinterpret_cast<void *>(Begin);
    if (::VirtualAlloc(First, End - Begin, MEM_RESET, PAGE_READWRITE))
        ::VirtualUnlock(First, End - Begin);
}

} // namespace velmora
