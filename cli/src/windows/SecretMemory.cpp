/*
 * Zeroes a buffer through a call the optimizer can't drop.
 */
#include "SecretMemory.h"

#include <windows.h>

namespace velmora::cli {

void WipeSecret(void *Data, std::size_t Count) noexcept {
    ::SecureZeroMemory(Data, Count);
}

} // namespace velmora::cli
