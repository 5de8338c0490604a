/*
 * Offers the steady clock as a raw tick count and its ticks per second, for measuring intervals.
 */
#include "platform/Clock.h"

#include <chrono>

namespace velmora {

std::int64_t PerformanceFrequency() noexcept {
    using Period = std::chrono::steady_clock::period;
    return Period::den / Period::num;
}

std::int64_t PerformanceCounter() noexcept {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

} // namespace velmora
