#pragma once
// Memory that holds a password: wiped in a way the compiler can't drop, kept out of swap and out of
// core dumps, and a process that can't be dumped or inspected by others while it holds one.

#include <cstddef>

namespace velmora::cli {

void WipeSecret(void *Data, std::size_t Count) noexcept;

// Locks the pages of [Data, Data + Count) in memory and leaves them out of core dumps, as far as the
// system allows (a low lock limit only costs the locking); ReleaseSecretPages undoes it.
void ProtectSecretPages(void *Data, std::size_t Count) noexcept;
void ReleaseSecretPages(void *Data, std::size_t Count) noexcept;

// From here on the process writes no core dump and its memory can't be read by other processes of
// the same user. Called once, before any secret is read.
void ForbidProcessDumps() noexcept;

} // namespace velmora::cli
