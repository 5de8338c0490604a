/*
 * Uses explicit_bzero because compilers may drop a plain memset before release.
 */
#include "SecretMemory.h"

#include <string.h>

namespace velmora::cli {

void WipeSecret(void *Data, std::size_t Count) noexcept {
    ::explicit_bzero(Data, Count);
}

} // namespace velmora::cli
