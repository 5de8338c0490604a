#pragma once
// The container that EncryptAES256Stream writes, for programs that recognise, check or size containers
// without opening them (file managers, MIME detection, a verify command):
//
//   offset 0        8 bytes   the magic "KVOGCM01"
//   offset 8       16 bytes   salt of the key derivation
//   offset 24      12 bytes   GCM nonce
//   offset 36       L bytes   ciphertext, as long as the plaintext
//   offset 36 + L  16 bytes   GCM tag
//
// It has no length field: it fills the stream that holds it.

#include "platform/Export.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>

namespace velmora {

inline constexpr std::uint8_t AES256ContainerMagic[8] = {'K', 'V', 'O', 'G', 'C', 'M', '0', '1'};
inline constexpr int AES256ContainerMagicSize = 8;
inline constexpr int AES256ContainerSaltSize = 16;
inline constexpr int AES256ContainerIVSize = 12;
// Magic, salt and nonce.
inline constexpr int AES256ContainerHeaderSize = 36;
inline constexpr int AES256ContainerTagSize = 16;
// A container is always this much longer than its plaintext.
inline constexpr int AES256ContainerOverhead = AES256ContainerHeaderSize + AES256ContainerTagSize;
// GCM's limit under one key and nonce, 2^36 - 32 bytes: the largest plaintext a container holds.
inline constexpr std::int64_t AES256ContainerMaxPlaintextSize = (std::int64_t{1} << 36) - 32;

// What the first bytes and the length of a stream say about it.
enum class TAES256ContainerHead {
    Plausible,     // the magic, and a length a container can have; only the password can tell more
    NotAContainer, // no magic at the start
    Truncated,     // the magic (as far as there are bytes), but shorter than a container can be
    TooLarge,      // the magic, but longer than a container can be
};

// Head holds the first HeadCount bytes of a stream of Size bytes (all of them when it is shorter than
// the magic; more than the magic is not looked at). The checks come in the order the decryption makes
// them: the magic first, so that a short file that is no container is named as such.
VELMORA_EXPORT TAES256ContainerHead ExamineAES256ContainerHead(const std::uint8_t *Head,
                                                               std::size_t HeadCount, std::int64_t Size);

// The same check of what InputStream holds from its position to its end, run before the password is
// even asked for. Reads at most the magic and leaves the position where it was. Raises what
// DecryptAES256Stream would raise for such a stream: ENotAContainerError "Invalid AES-256-GCM file
// format." or "Encrypted stream is too large for AES-256-GCM.", ETruncatedContainerError "Encrypted
// stream is truncated.", or the stream's read error; EArgumentException "InputStream is nil.". Only
// a stream too short for the header differs: the decryption reads the whole header and fails to, this
// check names it truncated (or no container, by the bytes it has).
VELMORA_EXPORT void CheckAES256ContainerHead(TStream *InputStream);

} // namespace velmora
