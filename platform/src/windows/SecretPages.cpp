#include "../SecretPages.h"
#include "platform/Secret.h"

#include <windows.h>

namespace velmora {

// VirtualLock keeps the pages out of the paging file (within the working set's limit; beyond it only
// the locking is lost). Windows writes no core dumps of its own.
void LockSecretPages(void *Data, std::size_t Count) noexcept {
    if (Count != 0)
        ::VirtualLock(Data, Count);
}

void UnlockSecretPages(void *Data, std::size_t Count) noexcept {
    if (Count != 0)
        ::VirtualUnlock(Data, Count);
}

// A crash shows no dialog and hands nothing to error reporting, which could keep a dump of memory.
void ForbidProcessDumps() noexcept {
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

} // namespace velmora
