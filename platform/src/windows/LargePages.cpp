#include "platform/Memory.h"

namespace velmora {

// Large pages on Windows need a privilege an ordinary user lacks (SeLockMemoryPrivilege): nothing to ask.
void AdviseLargePages(void *, std::size_t) noexcept {}

} // namespace velmora
