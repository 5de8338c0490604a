#pragma once
// The encrypted container: magic, salt, IV, ciphertext as long as the plaintext, tag. It has no length
// field; it fills the stream that holds it.

#include <cstdint>

namespace velmora {

inline constexpr std::uint8_t ContainerMagic[8] = {'K', 'V', 'O', 'G', 'C', 'M', '0', '1'};

inline constexpr int SaltSize = 16;
inline constexpr int IVSize = 12;
inline constexpr int KeySize = 32;
inline constexpr int TagSize = 16;
inline constexpr int HeaderSize = 36;
inline constexpr int ContainerOverhead = HeaderSize + TagSize;

// Written and read as one block.
struct ContainerHeader {
    std::uint8_t Magic[8];
    std::uint8_t Salt[SaltSize];
    std::uint8_t IV[IVSize];
};
static_assert(sizeof(ContainerHeader) == HeaderSize, "the header is packed, with no gaps");

// Plaintext and ciphertext move in chunks of this size; the cipher may emit up to a block more than it
// consumed, so its output buffer is a little larger.
inline constexpr int ChunkSize = 102400;
inline constexpr int CipherOutputSize = ChunkSize + 32;

// GCM's limit under one key and IV, 2^36 - 32 bytes; OpenSSL refuses to go past it.
inline constexpr std::int64_t MaxGcmPlaintextSize = (std::int64_t{1} << 36) - 32;

} // namespace velmora
