// The resident memory of this process, for the window benchmarks: each command's peak is read after
// the high-water mark was started over just before it.
#pragma once

#include <cstddef>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace velmora::bench {

// Peak ("VmHWM:") or current ("VmRSS:") resident memory of this process, in bytes.
inline std::size_t StatusBytes(const char *Field) {
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind(Field, 0) == 0)
            return std::stoull(Line.substr(std::strlen(Field))) * 1024;
    throw std::runtime_error(std::string("no ") + Field + " in /proc/self/status");
}

// Writing 5 to clear_refs starts the peak over at the current resident size (Linux 4.0 and later).
inline void ResetPeak() {
    std::ofstream Clear("/proc/self/clear_refs");
    Clear << "5";
    Clear.flush();
    if (!Clear)
        throw std::runtime_error("cannot reset the peak resident size");
}

} // namespace velmora::bench
