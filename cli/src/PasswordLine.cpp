#include "PasswordLine.h"

#include "CliError.h"

namespace velmora::cli {

void AppendPasswordByte(TSecretBytes &Password, std::uint8_t Byte) {
    if (!Password.Append(Byte))
        throw ECliError(ExitUsage, "The password is longer than 65536 bytes.");
}

void TPasswordLine::Add(std::uint8_t Byte) {
    if (FPendingCr)
        AppendPasswordByte(FPassword, '\r');
    FPendingCr = Byte == '\r';
    if (!FPendingCr)
        AppendPasswordByte(FPassword, Byte);
}

} // namespace velmora::cli
