#pragma once
// How many processors this process may run on (its affinity, as taskset or a container sets it), at
// least 1. Each system's in posix/ or windows/Cores.cpp.

namespace velmora::cli {

unsigned UsableCores() noexcept;

} // namespace velmora::cli
