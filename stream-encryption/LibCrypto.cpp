#include "LibCrypto.h"

#include "AES256Container.h"

#include "platform/Exceptions.h"
#include "platform/Memory.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <string>
#include <utility>

namespace velmora {

TLibHandle LibCryptoHandle = nullptr;

namespace LibCrypto {
#define VELMORA_DEFINE_ENTRY_POINT(Name) decltype(&::Name) Name = nullptr;
VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_DEFINE_ENTRY_POINT)
#undef VELMORA_DEFINE_ENTRY_POINT
} // namespace LibCrypto

namespace {

// Binding and release take the lock; a bound library is seen through the flag alone, so operations
// after the first never wait. The flag is set last, after every entry point is stored: a thread that
// sees it true (acquire) sees all fourteen.
std::mutex BindingLock;
std::atomic<bool> Bound{false};

// The entry points of a binding in progress, stored only when all were found.
struct TEntryPoints {
#define VELMORA_LOCAL_ENTRY_POINT(Name) decltype(&::Name) Name = nullptr;
    VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_LOCAL_ENTRY_POINT)
#undef VELMORA_LOCAL_ENTRY_POINT
};

// A lookup that fails leaves a loaded library behind; this frees it at once, so the next operation
// binds from the start and names the missing entry point again.
class TLoadedLibrary {
public:
    explicit TLoadedLibrary(TLibHandle Handle) noexcept : FHandle(Handle) {}
    TLoadedLibrary(const TLoadedLibrary &) = delete;
    TLoadedLibrary &operator=(const TLoadedLibrary &) = delete;
    ~TLoadedLibrary() {
        if (FHandle)
            FreeSharedLibrary(FHandle);
    }
    TLibHandle Get() const noexcept { return FHandle; }
    TLibHandle Release() noexcept { return std::exchange(FHandle, nullptr); }

private:
    TLibHandle FHandle;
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

void *FindLibCryptoEntryPoint(TLibHandle Library, const char *Name) {
    void *Address = GetSharedLibraryProc(Library, Name);
    if (!Address)
        throw Exception(std::string("OpenSSL function \"") + Name + "\" was not found.");
    return Address;
}

void LoadLibCrypto() {
    if (Bound.load(std::memory_order_acquire))
        return;

    const std::lock_guard Lock(BindingLock);
    if (Bound.load(std::memory_order_relaxed))
        return; // another thread bound it while this one waited

    TLoadedLibrary Library(LoadSharedLibrary(LibCryptoFileName));
    if (!Library.Get())
        throw Exception(std::string("OpenSSL 3 libcrypto could not be loaded. Expected ") +
                        LibCryptoFileName + ".");

    TEntryPoints Found;
#define VELMORA_RESOLVE_ENTRY_POINT(Name)                                                                    \
    Found.Name = reinterpret_cast<decltype(Found.Name)>(FindLibCryptoEntryPoint(Library.Get(), #Name));
    VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_RESOLVE_ENTRY_POINT)
#undef VELMORA_RESOLVE_ENTRY_POINT
    PrepareLibCrypto(Library.Get());

#define VELMORA_STORE_ENTRY_POINT(Name) LibCrypto::Name = Found.Name;
    VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_STORE_ENTRY_POINT)
#undef VELMORA_STORE_ENTRY_POINT
    LibCryptoHandle = Library.Release();
    Bound.store(true, std::memory_order_release);
}

// The flag and the entry points go first, so that none ever points into a library that is gone.
void UnloadLibCrypto() noexcept {
    const std::lock_guard Lock(BindingLock);
    if (!LibCryptoHandle)
        return;
    Bound.store(false, std::memory_order_release);
#define VELMORA_CLEAR_ENTRY_POINT(Name) LibCrypto::Name = nullptr;
    VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_CLEAR_ENTRY_POINT)
#undef VELMORA_CLEAR_ENTRY_POINT
    FreeSharedLibrary(std::exchange(LibCryptoHandle, nullptr));
}

void WipeBuffer(void *Buffer, std::size_t Count) noexcept {
    if (Count == 0)
        return;
    // The flag first: a wipe may run on one thread while another binds.
    if (Bound.load(std::memory_order_acquire) && LibCrypto::OPENSSL_cleanse) {
        LibCrypto::OPENSSL_cleanse(Buffer, Count);
        return;
    }
    SecureZero(Buffer, Count);
}

void GetRandomBytes(std::uint8_t *Buffer, int Count) {
    if (LibCrypto::RAND_bytes(Buffer, Count) != 1)
        throw Exception("OpenSSL RAND_bytes failed.");
}

void DeriveKey(const TBytes &Password, std::span<const std::uint8_t> Salt, std::span<std::uint8_t> Key) {
    if (Password.empty())
        throw EArgumentException("Password must not be empty.");
    if (Salt.size() != static_cast<std::size_t>(AES256ContainerSaltSize))
        throw EArgumentException("Invalid salt size.");
    if (Key.size() != static_cast<std::size_t>(AES256ContainerKeySize))
        throw EArgumentException("Invalid key size.");
    // PBKDF2 takes the length as an int; a longer password would be cut short without a word.
    if (Password.size() > static_cast<std::size_t>(INT_MAX))
        throw EArgumentException("Password is too long.");

    const EVP_MD *Digest = LibCrypto::EVP_sha256();
    if (LibCrypto::PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(Password.data()),
                                     static_cast<int>(Password.size()), Salt.data(), AES256ContainerSaltSize,
                                     AES256ContainerIterations, Digest, AES256ContainerKeySize,
                                     Key.data()) != 1)
        throw Exception("OpenSSL PBKDF2-HMAC-SHA256 failed.");
}

} // namespace velmora
