#include "LibCrypto.h"

#include "platform/Exceptions.h"

namespace velmora {

const char LibCryptoFileName[] = "libcrypto-3-x64.dll";

namespace {
constexpr const char *SetupEntryPoints[] = {"OPENSSL_init_crypto"};
} // namespace

std::span<const char *const> LibCryptoSetupEntryPoints() noexcept {
    return SetupEntryPoints;
}

// libcrypto would read a configuration file from the folder compiled into it, or one named by
// OPENSSL_CONF, on its first use, and such a file can make it load any DLL as a provider. On Windows
// neither is a place only an administrator controls, and the library needs nothing a configuration
// gives: told first, libcrypto never reads one, even when asked to later.
void PrepareLibCrypto(TLibHandle Library) {
    const auto Init = reinterpret_cast<decltype(&::OPENSSL_init_crypto)>(
        FindLibCryptoEntryPoint(Library, SetupEntryPoints[0]));
    if (Init(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1)
        throw Exception("OpenSSL OPENSSL_init_crypto failed.");
}

} // namespace velmora
