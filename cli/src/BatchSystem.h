#pragma once
// What each system gives a many-file run (posix/ or windows/BatchSystem.cpp).

#include <string>

namespace velmora::cli {

// How many processors this process may run on (its affinity, as taskset or a container sets it), at
// least 1.
unsigned UsableCores() noexcept;

// Whether Name (UTF-8) is itself a link, which a walk must not follow: a symbolic link, or on Windows
// any reparse point (a symbolic link or a junction), which the C++ library's look there follows.
bool IsLink(const std::string &Name) noexcept;

// Removes the file Name (UTF-8): 0, or the system's reason.
int RemoveFile(const std::string &Name) noexcept;

} // namespace velmora::cli
