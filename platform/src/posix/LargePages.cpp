/*
 * Hints to the kernel that the whole 2 MiB stretches inside a big buffer may use huge pages; a
 * refusal changes nothing.
 */
#include "platform/Memory.h"

#include <cstdint>

#include <sys/mman.h>

namespace velmora {

void AdviseLargePages(void *Buffer, std::size_t Bytes) noexcept {
    constexpr std::uintptr_t LargePage = 2u << 20;
    if (Bytes < 2 * LargePage)
        return;
    // Begin rounds up and End down, so memory outside the buffer is not advised.
    const auto Begin = (reinterpret_cast<std::uintptr_t>(Buffer) + LargePage - 1) & ~(LargePage - 1);
    const auto End = (reinterpret_cast<std::uintptr_t>(Buffer) + Bytes) & ~(LargePage - 1);
    if (End > Begin)
        ::madvise(reinterpret_cast<void *>(Begin), End - Begin, MADV_HUGEPAGE);
}

} // namespace velmora
