#pragma once
// The container as the operations use it: the public layout of AES256Container.h under shorter names,
// and what only the operations need (the key size, the chunks, the header as one block).

#include "AES256Container.h"

#include <cstdint>

namespace velmora {

inline constexpr const std::uint8_t (&ContainerMagic)[8] = AES256ContainerMagic;

inline constexpr int SaltSize = AES256ContainerSaltSize;
inline constexpr int IVSize = AES256ContainerIVSize;
inline constexpr int KeySize = 32;
inline constexpr int TagSize = AES256ContainerTagSize;
inline constexpr int HeaderSize = AES256ContainerHeaderSize;
inline constexpr int ContainerOverhead = AES256ContainerOverhead;

// Written and read as one block.
struct ContainerHeader {
    std::uint8_t Magic[AES256ContainerMagicSize];
    std::uint8_t Salt[SaltSize];
    std::uint8_t IV[IVSize];
};
static_assert(sizeof(ContainerHeader) == HeaderSize, "the header is packed, with no gaps");

// Plaintext and ciphertext move in chunks of this size; the cipher may emit up to a block more than it
// consumed, so its output buffer is a little larger.
inline constexpr int ChunkSize = 102400;
inline constexpr int CipherOutputSize = ChunkSize + 32;

inline constexpr std::int64_t MaxGcmPlaintextSize = AES256ContainerMaxPlaintextSize;

// Raises the decryption's error for a head that is not Plausible, with its fixed message.
void RaiseForContainerHead(TAES256ContainerHead Verdict);

} // namespace velmora
