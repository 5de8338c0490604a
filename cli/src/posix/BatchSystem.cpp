/*
 * Counts the usable cores, tells links from other names and removes files.
 */
#include "BatchSystem.h"

#include <cerrno>
#include <thread>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::cli {

unsigned UsableCores() noexcept {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (::sched_getaffinity(0, sizeof Set, &Set) == 0 && CPU_COUNT(&Set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&Set));
    // May be 0 when the number is unknown, hence the floor of 1.
    const unsigned All = std::thread::hardware_concurrency();
    return All > 0 ? All : 1;
}

bool IsLink(const std::string &Name) noexcept {
    struct stat Info {};
    // lstat doesn't follow the link, so one with a missing target still counts; a failed look
    // gives false.
    return ::lstat(Name.c_str(), &Info) == 0 && S_ISLNK(Info.st_mode);
}

int RemoveFile(const std::string &Name) noexcept {
    return ::unlink(Name.c_str()) == 0 ? 0 : errno;
}

} // namespace velmora::cli
