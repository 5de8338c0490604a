#pragma once
// An independent encryption and decryption of the container, written directly on OpenSSL's EVP
// interface (linked into the tests only), to check the library against.

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::testing {

using TByteVector = std::vector<std::uint8_t>;

inline constexpr int ProductIterations = 600000;

TByteVector Bytes(const char *Text);

// PBKDF2-HMAC-SHA256 into KeyLength bytes.
TByteVector ReferenceKey(const TByteVector &Password, const TByteVector &Salt, int Iterations,
                         int KeyLength = 32);

// Magic, Salt, IV, AES-256-GCM ciphertext and tag of Plaintext under the derived key.
TByteVector ReferenceContainer(const TByteVector &Password, const TByteVector &Salt, const TByteVector &IV,
                               const TByteVector &Plaintext, int Iterations = ProductIterations);

// The plaintext of Container, or nothing when it is malformed or fails authentication.
std::optional<TByteVector> ReferenceOpen(const TByteVector &Password, const TByteVector &Container,
                                         int Iterations = ProductIterations);

} // namespace velmora::testing
