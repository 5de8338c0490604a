#pragma once
// What the program checks of a container itself, before the library's key derivation: the magic and
// the length. The layout: 8-byte magic, 16-byte salt, 12-byte IV, ciphertext, 16-byte tag.

#include "platform/Streams.h"

#include <cstdint>

namespace velmora::cli {

inline constexpr std::int64_t ContainerOverhead = 52;
// GCM's limit under one key and IV, 2^36 - 32 bytes of plaintext.
inline constexpr std::int64_t MaxPlaintextSize = (std::int64_t{1} << 36) - 32;

// Raises ECliError (not a container) with the library's own messages for a stream that can't hold a
// container from Start to its end, reading at most the magic; leaves the position at Start.
void CheckContainer(TStream &Input, std::int64_t Start);

} // namespace velmora::cli
