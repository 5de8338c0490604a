#include "LibCrypto.h"

namespace velmora {

const char LibCryptoFileName[] = "libcrypto.so.3";

std::span<const char *const> LibCryptoSetupEntryPoints() noexcept {
    return {};
}

// libcrypto reads the system's configuration (/etc/ssl/openssl.cnf), which only root can change and
// which may carry the administrator's policy: nothing to ask of it here.
void PrepareLibCrypto(TLibHandle) {}

} // namespace velmora
