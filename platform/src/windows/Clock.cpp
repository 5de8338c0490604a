#include "platform/Clock.h"

#include <windows.h>

namespace velmora {

// Both calls always succeed on every Windows since XP, so their results are not looked at.
std::int64_t PerformanceFrequency() noexcept {
    LARGE_INTEGER Frequency;
    ::QueryPerformanceFrequency(&Frequency);
    return Frequency.QuadPart;
}

std::int64_t PerformanceCounter() noexcept {
    LARGE_INTEGER Count;
    ::QueryPerformanceCounter(&Count);
    return Count.QuadPart;
}

} // namespace velmora
