#include "../SecretPages.h"
#include "platform/Secret.h"

#include <cerrno>
#include <cstdint>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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

int LockSecretPages(void *Data, std::size_t Count) noexcept {
    if (Count == 0)
        return 0;
    const TPages Pages = PagesOf(Data, Count);
    const int Failure = ::mlock(Pages.Start, Pages.Length) == 0 ? 0 : errno;
    ::madvise(Pages.Start, Pages.Length, MADV_DONTDUMP);
    return Failure;
}

void UnlockSecretPages(void *Data, std::size_t Count) noexcept {
    if (Count == 0)
        return;
    const TPages Pages = PagesOf(Data, Count);
    ::munlock(Pages.Start, Pages.Length);
    ::madvise(Pages.Start, Pages.Length, MADV_DODUMP);
}

// No core file, with a limit the process cannot raise again, and not dumpable: a core-dump helper that
// the system pipes dumps to (which ignores the limit) gets none, and /proc's files of the process,
// its memory among them, are closed to every process without CAP_SYS_PTRACE.
void ForbidProcessDumps() noexcept {
    const rlimit NoCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &NoCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace velmora
