#include "../ProcessSignals.h"

namespace velmora {

// Windows has no file size signal: a write past a quota simply fails.
void IgnoreFileSizeSignal() noexcept {}

} // namespace velmora
