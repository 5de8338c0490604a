#pragma once
// Wiping secrets on every system: a zero fill the compiler cannot drop as a dead store (a plain
// memset of a buffer that is freed next may be removed at -O2).

#include <cstddef>

namespace velmora {

void SecureZero(void *Data, std::size_t Count) noexcept;

} // namespace velmora
