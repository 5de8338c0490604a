#pragma once
// Each system's half of TSecretBytes: keeping the pages of a buffer out of swap and out of core dumps.

#include <cstddef>

namespace velmora {

// Locks the pages of [Data, Data + Count) in memory and leaves them out of core dumps, as far as the
// system allows; UnlockSecretPages undoes it. Nothing for a count of zero. 0, or the system's code for
// why the pages could not be locked.
int LockSecretPages(void *Data, std::size_t Count) noexcept;
void UnlockSecretPages(void *Data, std::size_t Count) noexcept;

} // namespace velmora
