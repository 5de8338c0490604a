#pragma once
// Getting the password: from the terminal without echo, from a file's first line, or from a descriptor.
// Its bytes live in one locked buffer that never moves, stays out of core dumps and is wiped when it
// goes, or as soon as the key is derived.

#include "CommandLine.h"

#include "platform/UnicodeString.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::cli {

// Longer passwords are refused rather than silently cut.
inline constexpr std::size_t MaxPasswordBytes = 64 * 1024;

class TSecretBytes {
public:
    TSecretBytes();
    ~TSecretBytes();
    TSecretBytes(const TSecretBytes &) = delete;
    TSecretBytes &operator=(const TSecretBytes &) = delete;

    const TBytes &Bytes() const noexcept { return FBytes; }
    bool Empty() const noexcept { return FBytes.empty(); }
    // False when the buffer is full; it never grows, so no copy is left behind in freed memory.
    bool Append(std::uint8_t Byte);
    bool SameAs(const TSecretBytes &Other) const noexcept;
    void Wipe() noexcept;
    // Zeros the bytes but keeps the length: for a password still referred to by a call in progress
    // that has no more use for it (the key is derived).
    void WipeInPlace() noexcept;

private:
    TBytes FBytes;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF):
// the Velmora window always passes UTF-8, so other bytes would make a file it can never open.
bool IsValidUtf8(const std::uint8_t *Bytes, std::size_t Count) noexcept;

// The password as the options say, checked: not empty, UTF-8. Confirm asks twice on a terminal.
void ReadPassword(const TCliOptions &Options, bool Confirm, TSecretBytes &Password);

} // namespace velmora::cli
