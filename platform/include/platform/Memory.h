#pragma once
// Memory on every system. Wiping secrets: a zero fill the compiler cannot drop as a dead store (a
// plain memset of a buffer that is freed next may be removed at -O2).

#include <cstddef>

namespace velmora {

void SecureZero(void *Data, std::size_t Count) noexcept;

// A large fresh buffer costs one page fault per 4 KiB when first written, which for the hex text of a
// few MiB takes longer than the encryption itself; large pages cut that to one fault per 2 MiB. Only a
// hint, for the whole large pages inside the buffer: the system may ignore it, or have none.
void AdviseLargePages(void *Buffer, std::size_t Bytes) noexcept;

// Gives the whole pages inside Buffer back to the system: for the used-up front of a large buffer
// whose rest is still being read, so that its memory is free before the buffer is. The buffer stays
// allocated; what those pages hold afterwards is unspecified (zeros on Linux, the old bytes where the
// system declines) until written again.
void DiscardPages(void *Buffer, std::size_t Bytes) noexcept;

} // namespace velmora
