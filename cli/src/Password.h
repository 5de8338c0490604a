#pragma once
// Getting the password: from the terminal without echo, from a file's first line, or from a descriptor.
// Its bytes live in a TSecretBytes of MaxPasswordBytes, wiped when it goes, or as soon as the key is
// derived.

#include "CommandLine.h"

#include "platform/Secret.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::cli {

// Longer passwords are refused rather than silently cut.
inline constexpr std::size_t MaxPasswordBytes = 64 * 1024;

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF):
// the Velmora window always passes UTF-8, so other bytes would make a file it can never open.
bool IsValidUtf8(const std::uint8_t *Bytes, std::size_t Count) noexcept;

// The password as the options say, checked: not empty, UTF-8. Confirm asks twice on a terminal.
void ReadPassword(const TCliOptions &Options, bool Confirm, TSecretBytes &Password);

} // namespace velmora::cli
