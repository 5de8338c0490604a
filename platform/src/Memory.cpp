#include "platform/Memory.h"

namespace velmora {

void SecureZero(void *Data, std::size_t Count) noexcept {
    // Stores through a volatile pointer are side effects, never removed as dead.
    volatile unsigned char *Bytes = static_cast<volatile unsigned char *>(Data);
    for (std::size_t I = 0; I < Count; ++I)
        Bytes[I] = 0;
}

} // namespace velmora
