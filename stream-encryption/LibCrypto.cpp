#include "LibCrypto.h"

#include "ContainerFormat.h"

#include "platform/Exceptions.h"

#include <climits>
#include <string>

namespace velmora {

TLibHandle LibCryptoHandle = nullptr;

namespace LibCrypto {
#define VELMORA_DEFINE_ENTRY_POINT(Name) decltype(&::Name) Name = nullptr;
VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_DEFINE_ENTRY_POINT)
#undef VELMORA_DEFINE_ENTRY_POINT
} // namespace LibCrypto

namespace {

constexpr int Pbkdf2Iterations = 600000;

// A lookup that fails leaves a half-made binding behind; this releases it at once, so the next operation
// binds from the start and names the missing entry point again.
class TPartialBindingRelease {
public:
    TPartialBindingRelease() = default;
    TPartialBindingRelease(const TPartialBindingRelease &) = delete;
    TPartialBindingRelease &operator=(const TPartialBindingRelease &) = delete;
    ~TPartialBindingRelease() {
        if (!FComplete) UnloadLibCrypto();
    }
    void Complete() noexcept { FComplete = true; }

private:
    bool FComplete = false;
};

// Releases the binding once, when the process ends after the last operation. It asks for the system's
// loader first so that the loader, a function-local static, is destroyed after this object.
class TLibCryptoShutdown {
public:
    TLibCryptoShutdown() { SystemLibraryLoader(); }
    TLibCryptoShutdown(const TLibCryptoShutdown &) = delete;
    TLibCryptoShutdown &operator=(const TLibCryptoShutdown &) = delete;
    ~TLibCryptoShutdown() { UnloadLibCrypto(); }
};

const TLibCryptoShutdown LibCryptoShutdown;

} // namespace

void LoadLibCrypto() {
    if (LibCryptoHandle) return;

    LibCryptoHandle = LoadSharedLibrary(LibCryptoFileName);
    if (!LibCryptoHandle)
        throw Exception("OpenSSL 3 libcrypto could not be loaded. Expected " VELMORA_LIBCRYPTO_FILE_NAME ".");

    TPartialBindingRelease Release;
#define VELMORA_RESOLVE_ENTRY_POINT(Name)                                                                    \
    LibCrypto::Name = reinterpret_cast<decltype(LibCrypto::Name)>(GetLibCryptoProc(#Name));
    VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_RESOLVE_ENTRY_POINT)
#undef VELMORA_RESOLVE_ENTRY_POINT
    Release.Complete();
}

// Entry points go first, so that none ever points into a library that is gone.
void UnloadLibCrypto() noexcept {
    if (!LibCryptoHandle) return;
#define VELMORA_CLEAR_ENTRY_POINT(Name) LibCrypto::Name = nullptr;
    VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_CLEAR_ENTRY_POINT)
#undef VELMORA_CLEAR_ENTRY_POINT
    const TLibHandle Handle = LibCryptoHandle;
    LibCryptoHandle = nullptr;
    FreeSharedLibrary(Handle);
}

void *GetLibCryptoProc(const char *Name) {
    void *Address = GetSharedLibraryProc(LibCryptoHandle, Name);
    if (!Address) throw Exception(std::string("OpenSSL function \"") + Name + "\" was not found.");
    return Address;
}

void WipeBuffer(void *Buffer, std::size_t Count) noexcept {
    if (Count == 0) return;
    if (LibCrypto::OPENSSL_cleanse) {
        LibCrypto::OPENSSL_cleanse(Buffer, Count);
        return;
    }
    // Stores through a volatile pointer are never removed as dead, unlike a plain memset of a buffer
    // that nothing reads afterwards.
    volatile auto *Bytes = static_cast<volatile std::uint8_t *>(Buffer);
    for (std::size_t I = 0; I < Count; ++I) Bytes[I] = 0;
}

void GetRandomBytes(std::uint8_t *Buffer, int Count) {
    if (LibCrypto::RAND_bytes(Buffer, Count) != 1) throw Exception("OpenSSL RAND_bytes failed.");
}

void DeriveKey(const TBytes &Password, std::span<const std::uint8_t> Salt, std::span<std::uint8_t> Key) {
    if (Password.empty()) throw EArgumentException("Password must not be empty.");
    if (Salt.size() != static_cast<std::size_t>(SaltSize)) throw EArgumentException("Invalid salt size.");
    if (Key.size() != static_cast<std::size_t>(KeySize)) throw EArgumentException("Invalid key size.");
    // PBKDF2 takes the length as an int; a longer password would be cut short without a word.
    if (Password.size() > static_cast<std::size_t>(INT_MAX))
        throw EArgumentException("Password is too long.");

    const EVP_MD *Digest = LibCrypto::EVP_sha256();
    if (LibCrypto::PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(Password.data()),
                                     static_cast<int>(Password.size()), Salt.data(), SaltSize,
                                     Pbkdf2Iterations, Digest, KeySize, Key.data()) != 1)
        throw Exception("OpenSSL PBKDF2-HMAC-SHA256 failed.");
}

} // namespace velmora
