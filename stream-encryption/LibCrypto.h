#pragma once
// The run-time binding of OpenSSL 3 libcrypto and the primitives built on it: random bytes, the wiping
// of secrets and the derivation of the AES key. Internal to the library; the programs never include
// this header, so OpenSSL's headers are needed at build time only and libcrypto is never linked.

#include "platform/Loader.h"
#include "platform/UnicodeString.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstddef>
#include <cstdint>
#include <span>

// Every entry point once, in the order in which they are resolved. X(Name) is expanded per entry.
#define VELMORA_LIBCRYPTO_ENTRY_POINTS(X)                                                                    \
    X(EVP_CIPHER_CTX_new)                                                                                    \
    X(EVP_CIPHER_CTX_free)                                                                                   \
    X(EVP_aes_256_gcm)                                                                                       \
    X(EVP_sha256)                                                                                            \
    X(EVP_EncryptInit_ex)                                                                                    \
    X(EVP_EncryptUpdate)                                                                                     \
    X(EVP_EncryptFinal_ex)                                                                                   \
    X(EVP_DecryptInit_ex)                                                                                    \
    X(EVP_DecryptUpdate)                                                                                     \
    X(EVP_DecryptFinal_ex)                                                                                   \
    X(EVP_CIPHER_CTX_ctrl)                                                                                   \
    X(PKCS5_PBKDF2_HMAC)                                                                                     \
    X(RAND_bytes)                                                                                            \
    X(OPENSSL_cleanse)

namespace velmora {

// What differs between systems, each in its own file (posix/LibCryptoSetup.cpp,
// windows/LibCryptoSetup.cpp): libcrypto's bare file name, so that the system's usual library search
// applies, and the entry points PrepareLibCrypto looks up after the fourteen, in order.
extern const char LibCryptoFileName[];
std::span<const char *const> LibCryptoSetupEntryPoints() noexcept;

// The process-wide binding: null until the first successful load, null again after release. Written
// under the binding's lock only; threads other than the binder learn of a binding through LoadLibCrypto.
extern TLibHandle LibCryptoHandle;

// One pointer per entry point, typed from OpenSSL's own prototype so that a signature cannot drift.
// All are null unless the binding is complete.
namespace LibCrypto {
#define VELMORA_DECLARE_ENTRY_POINT(Name) extern decltype(&::Name) Name;
VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_DECLARE_ENTRY_POINT)
#undef VELMORA_DECLARE_ENTRY_POINT
} // namespace LibCrypto

// Loads libcrypto, resolves all fourteen entry points and prepares it (PrepareLibCrypto), or raises and
// leaves nothing bound. Returns at once, without a lock, when already bound. Safe to call from several
// threads at once: one binds while the others wait, and every caller returns with all entry points in place
// (or raises).
void LoadLibCrypto();

// What this system asks of a loaded libcrypto before the binding is kept, looking up what it needs in
// Library (one file per system): on Windows, to read no configuration file (the entry points named by
// LibCryptoSetupEntryPoints). Raises when it cannot be done.
void PrepareLibCrypto(TLibHandle Library);

// The named entry point of Library; raises "OpenSSL function "Name" was not found." when it is missing.
void *FindLibCryptoEntryPoint(TLibHandle Library, const char *Name);

// Frees the library and nulls every entry point; nothing when unbound. Takes the binding's lock, but
// must not run while an operation on another thread is using the entry points (only at shutdown).
void UnloadLibCrypto() noexcept;

// Overwrites Count bytes with a wipe the compiler cannot drop, bound or not.
void WipeBuffer(void *Buffer, std::size_t Count) noexcept;

// Fills Count bytes from libcrypto's generator. Needs a complete binding.
void GetRandomBytes(std::uint8_t *Buffer, int Count);

// PBKDF2-HMAC-SHA256, 600000 iterations, of the password bytes as they are (zero bytes included) and a
// 16-byte salt into a 32-byte key. Checks its arguments before any call into the library. Needs a
// complete binding.
void DeriveKey(const TBytes &Password, std::span<const std::uint8_t> Salt, std::span<std::uint8_t> Key);

} // namespace velmora
