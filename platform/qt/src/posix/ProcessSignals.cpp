/*
 * Makes the whole process, every thread included, ignore SIGXFSZ.
 */
#include "../ProcessSignals.h"

#include <csignal>

namespace velmora {

void IgnoreFileSizeSignal() noexcept {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace velmora
