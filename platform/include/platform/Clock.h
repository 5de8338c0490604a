#pragma once
// A monotonic high-resolution counter for timing commands.

#include <cstdint>

namespace velmora {

// Counts per second.
std::int64_t PerformanceFrequency() noexcept;
// Current count since an arbitrary fixed point.
std::int64_t PerformanceCounter() noexcept;

} // namespace velmora
