#include "../SecretPages.h"
#include "platform/Secret.h"

#include <cstdint>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace velmora {

namespace {

// The whole pages that hold [Data, Data + Count).
struct TPages {
    void *Start;
    std::size_t Length;
};

TPages PagesOf(void *Data, std::size_t Count) {
    const auto Page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto First = reinterpret_cast<std::uintptr_t>(Data) & ~(Page - 1);
    const auto End = (reinterpret_cast<std::uintptr_t>(Data) + Count + Page - 1) & ~(Page - 1);
    return {reinterpret_cast<void *>(First), End - First};
}

} // namespace

void LockSecretPages(void *Data, std::size_t Count) noexcept {
    if (Count == 0)
        return;
    const TPages Pages = PagesOf(Data, Count);
    ::mlock(Pages.Start, Pages.Length);
    ::madvise(Pages.Start, Pages.Length, MADV_DONTDUMP);
}

void UnlockSecretPages(void *Data, std::size_t Count) noexcept {
    if (Count == 0)
        return;
    const TPages Pages = PagesOf(Data, Count);
    ::munlock(Pages.Start, Pages.Length);
    ::madvise(Pages.Start, Pages.Length, MADV_DODUMP);
}

void ForbidProcessDumps() noexcept {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace velmora
