/*
 * Counts the cores this process may use and removes files by name.
 */
#include "Batch.h"

#include <cerrno>
#include <thread>

#include <sched.h>
#include <unistd.h>

namespace velmora::cli {

unsigned UsableCores() noexcept {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    // The affinity mask comes first: pinned to 2 of 16 cores, the process gets 2.
    if (::sched_getaffinity(0, sizeof Set, &Set) == 0 && CPU_COUNT(&Set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&Set));
    const unsigned All = std::thread::hardware_concurrency();
    return All > 0 ? All : 1;
}

int RemoveFile(const std::string &Name) noexcept {
    return ::unlink(Name.c_str()) == 0 ? 0 : errno;
}

} // namespace velmora::cli
