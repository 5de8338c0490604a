#include "platform/Memory.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace velmora {

void DiscardPages(void *Buffer, std::size_t Bytes) noexcept {
    static const auto Page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto Begin = (reinterpret_cast<std::uintptr_t>(Buffer) + Page - 1) & ~(Page - 1);
    const auto End = (reinterpret_cast<std::uintptr_t>(Buffer) + Bytes) & ~(Page - 1);
    // Private anonymous memory, as the heap's is: the pages read as zeros afterwards.
    if (End > Begin)
        ::madvise(reinterpret_cast<void *>(Begin), End - Begin, MADV_DONTNEED);
}

} // namespace velmora
