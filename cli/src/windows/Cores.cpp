/*
 * Counts the processors this process may run on, from its affinity mask: 1011 in binary gives 3.
 */
#include "Cores.h"

#include <windows.h>

#include <bitset>
#include <thread>

namespace velmora::cli {

unsigned UsableCores() noexcept {
    DWORD_PTR Process = 0;
    DWORD_PTR System = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &Process, &System) && Process != 0)
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(Process).count());
    // Without a usable mask, hardware_concurrency serves; its 0 means unknown.
    const unsigned All = std::thread::hardware_concurrency();
    return All > 0 ? All : 1;
}

} // namespace velmora::cli
