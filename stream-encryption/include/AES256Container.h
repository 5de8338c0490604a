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
// It has no length field: it fills the stream that holds it. The key is PBKDF2-HMAC-SHA256 of the
// password bytes and the salt.
//
// Each value is given twice: as a constant, compiled into the caller, and as a function beside it
// (GetAES256ContainerHeaderSize for AES256ContainerHeaderSize, and so on), which answers with the value
// the library itself was built with. A program linked to the shared library that must agree with the
// library it runs with, not the one it was compiled against, asks the function.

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
inline constexpr int AES256ContainerHeaderSize =
    AES256ContainerMagicSize + AES256ContainerSaltSize + AES256ContainerIVSize;
inline constexpr int AES256ContainerTagSize = 16;
// A container is always this much longer than its plaintext.
inline constexpr int AES256ContainerOverhead = AES256ContainerHeaderSize + AES256ContainerTagSize;
// GCM's limit under one key and nonce, 2^36 - 32 bytes: the largest plaintext a container holds.
inline constexpr std::int64_t AES256ContainerMaxPlaintextSize = (std::int64_t{1} << 36) - 32;
// The key derivation: PBKDF2-HMAC-SHA256 with this many iterations, into an AES-256 key of this size.
inline constexpr int AES256ContainerIterations = 600000;
inline constexpr int AES256ContainerKeySize = 32;

// The library's own values of the constants above.
VELMORA_EXPORT const std::uint8_t *GetAES256ContainerMagic() noexcept; // AES256ContainerMagicSize bytes
VELMORA_EXPORT int GetAES256ContainerMagicSize() noexcept;
VELMORA_EXPORT int GetAES256ContainerSaltSize() noexcept;
VELMORA_EXPORT int GetAES256ContainerIVSize() noexcept;
VELMORA_EXPORT int GetAES256ContainerHeaderSize() noexcept;
VELMORA_EXPORT int GetAES256ContainerTagSize() noexcept;
VELMORA_EXPORT int GetAES256ContainerOverhead() noexcept;
VELMORA_EXPORT std::int64_t GetAES256ContainerMaxPlaintextSize() noexcept;
VELMORA_EXPORT int GetAES256ContainerIterations() noexcept;
VELMORA_EXPORT int GetAES256ContainerKeySize() noexcept;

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

// The same verdict raised as DecryptAES256Stream raises it, for a head that is not Plausible:
// ENotAContainerError "Invalid AES-256-GCM file format." or "Encrypted stream is too large for
// AES-256-GCM.", ETruncatedContainerError "Encrypted stream is truncated.". For input read once (a
// pipe): peek its first AES256ContainerOverhead bytes, or all of it when it ends sooner, and pass the
// count as both HeadCount and Size; a full peek stands for a container of at least the smallest size,
// which only its end can confirm.
VELMORA_EXPORT void CheckAES256ContainerHead(const std::uint8_t *Head, std::size_t HeadCount,
                                             std::int64_t Size);

// The same check of what InputStream holds from its position to its end, run before the password is
// even asked for. Reads at most the magic and leaves the position where it was. Raises what
// DecryptAES256Stream would raise for such a stream (the verdicts above, or the stream's read error);
// EArgumentException "InputStream is nil.". Only a stream too short for the header differs: the
// decryption raises EShortContainerError, a kind of EReadError, this check names it truncated (or no
// container, by the bytes it has).
VELMORA_EXPORT void CheckAES256ContainerHead(TStream *InputStream);

// What EncryptAES256Stream raises, before anything is written, for a plaintext of Size bytes: above
// AES256ContainerMaxPlaintextSize, EArgumentException "Input is too large for AES-256-GCM (at most N
// bytes).", N being that constant. For a caller that knows the size before it opens the output.
VELMORA_EXPORT void CheckAES256PlaintextSize(std::int64_t Size);

} // namespace velmora
