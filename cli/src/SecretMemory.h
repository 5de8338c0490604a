#pragma once
// Memory that holds a password.

#include <cstddef>

namespace velmora::cli {

// Overwrites Count bytes with zeros in a way the compiler can't drop.
void WipeSecret(void *Data, std::size_t Count) noexcept;

} // namespace velmora::cli
