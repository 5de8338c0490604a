/*
 * Builds and opens the encrypted container with direct EVP calls, which gives the tests a second
 * implementation to compare with. Both directions derive the AES key from password and salt
 * through the same helper and then set GCM up in two steps: cipher and IV length first, key and IV
 * second. A failing library call throws, while a container that is malformed or does not
 * authenticate gives an empty optional, so a test can tell the two apart.
 */
#include "EvpReference.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace velmora::testing {

namespace {

// Frees the context on each way out, including when a failed check throws.
struct TContextFree {
    void operator()(EVP_CIPHER_CTX *C) const { EVP_CIPHER_CTX_free(C); }
};
using TContext = std::unique_ptr<EVP_CIPHER_CTX, TContextFree>;

void Check(int Result, const char *What) {
    // EVP calls may signal failure with 0 or a negative value, so anything but 1 throws.
    if (Result != 1)
        throw std::runtime_error(What);
}

// Eight characters without a terminating zero, so sizeof is exactly the length stored in the
// container.
constexpr std::uint8_t Magic[8] = {'K', 'V', 'O', 'G', 'C', 'M', '0', '1'};

} // namespace

TByteVector Bytes(const char *Text) {
    // Stops at the first zero byte and leaves the terminator out.
    return TByteVector(Text, Text + std::strlen(Text));
}

TByteVector ReferenceKey(const TByteVector &Password, const TByteVector &Salt, int Iterations,
                         int KeyLength) {
    TByteVector Key(static_cast<std::size_t>(KeyLength));
    Check(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(Password.data()),
                            static_cast<int>(Password.size()), Salt.data(), static_cast<int>(Salt.size()),
                            Iterations, EVP_sha256(), KeyLength, Key.data()),
          "PKCS5_PBKDF2_HMAC");
    return Key;
}

TByteVector ReferenceContainer(const TByteVector &Password, const TByteVector &Salt, const TByteVector &IV,
                               const TByteVector &Plaintext, int Iterations) {
    const TByteVector Key = ReferenceKey(Password, Salt, Iterations);
    // Sized once and filled in place: GCC 12 warns falsely (-Warray-bounds, -Wstringop-overflow) when
    // a vector grows by insert.
    const std::size_t CipherAt = sizeof Magic + Salt.size() + IV.size();
    // With a 16-byte salt and a 12-byte IV the ciphertext starts at 36, and 10 bytes of plaintext
    // give 62 bytes in all.
    TByteVector Out(CipherAt + Plaintext.size() + 16);
    std::copy(std::begin(Magic), std::end(Magic), Out.begin());
    std::copy(Salt.begin(), Salt.end(), Out.begin() + sizeof Magic);
    std::copy(IV.begin(), IV.end(), Out.begin() + static_cast<std::ptrdiff_t>(sizeof Magic + Salt.size()));

    TContext C(EVP_CIPHER_CTX_new());
    Check(EVP_EncryptInit_ex(C.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr), "init");
    // The length must be set before the IV is given, since the second init reads that many bytes
    // from it.
    Check(EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(IV.size()), nullptr),
          "ivlen");
    Check(EVP_EncryptInit_ex(C.get(), nullptr, nullptr, Key.data(), IV.data()), "key");
    int N = 0;
    // Empty plaintext skips the update and leaves N at 0; finalizing still yields a tag.
    if (!Plaintext.empty())
        Check(EVP_EncryptUpdate(C.get(), Out.data() + CipherAt, &N, Plaintext.data(),
                                static_cast<int>(Plaintext.size())),
              "update");
    int Tail = 0;
    Check(EVP_EncryptFinal_ex(C.get(), Out.data() + CipherAt + N, &Tail), "final");
    // The tag is available only after finalizing, and goes right behind the ciphertext.
    Check(EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_GET_TAG, 16, Out.data() + CipherAt + Plaintext.size()),
          "tag");
    return Out;
}

std::optional<TByteVector> ReferenceOpen(const TByteVector &Password, const TByteVector &Container,
                                         int Iterations) {
    // The size test must come first: it keeps the comparison and the iterators below inside the
    // container and the subtraction of 52 from wrapping. Exactly 52 bytes is a container of empty
    // plaintext.
    if (Container.size() < 52 || std::memcmp(Container.data(), Magic, 8) != 0)
        return std::nullopt;
    const TByteVector Salt(Container.begin() + 8, Container.begin() + 24);
    const TByteVector IV(Container.begin() + 24, Container.begin() + 36);
    const std::size_t CipherSize = Container.size() - 52;
    TByteVector Tag(Container.end() - 16, Container.end());
    const TByteVector Key = ReferenceKey(Password, Salt, Iterations);

    // The 16 spare bytes keep the buffer non-empty even for an empty plaintext; the resize at the
    // end removes them.
    TByteVector Plain(CipherSize + 16);
    TContext C(EVP_CIPHER_CTX_new());
    Check(EVP_DecryptInit_ex(C.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr), "init");
    Check(EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr), "ivlen");
    Check(EVP_DecryptInit_ex(C.get(), nullptr, nullptr, Key.data(), IV.data()), "key");
    int N = 0;
    if (CipherSize > 0)
        Check(
            EVP_DecryptUpdate(C.get(), Plain.data(), &N, Container.data() + 36, static_cast<int>(CipherSize)),
            "update");
    // The expected tag must be in place before finalizing, which does the comparison.
    Check(EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_SET_TAG, 16, Tag.data()), "set tag");
    int Tail = 0;
    // A wrong password or a changed salt, IV, ciphertext or tag shows up here, and the bytes
    // decrypted so far are dropped.
    if (EVP_DecryptFinal_ex(C.get(), Plain.data() + N, &Tail) != 1)
        return std::nullopt;
    Plain.resize(static_cast<std::size_t>(N + Tail));
    return Plain;
}

} // namespace velmora::testing
