#pragma once
// A password line as its bytes arrive, the same on every system: the line break ends it, "\n" or
// "\r\n", and a password longer than allowed is refused rather than cut.

#include "Password.h"

#include <cstdint>

namespace velmora::cli {

// Raises ECliError (usage) when the password already holds MaxPasswordBytes.
void AppendPasswordByte(TSecretBytes &Password, std::uint8_t Byte);

// Takes the bytes before the "\n" that ends a line. A "\r" is held back until the next byte shows
// that it does not begin the "\r\n" that ends the line.
class TPasswordLine {
public:
    explicit TPasswordLine(TSecretBytes &Password) noexcept : FPassword(Password) {}

    // Raises ECliError (usage) when the password gets too long.
    void Add(std::uint8_t Byte);

private:
    TSecretBytes &FPassword;
    bool FPendingCr = false;
};

} // namespace velmora::cli
