/*
 * Reads a password line from a numbered descriptor, either given by the caller or opened here from
 * a file name. Both ways lead to one loop, which feeds a TPasswordLine byte by byte until a line
 * break or the end of the input. A terminal goes to AskOnTerminal instead. Empty or badly encoded
 * passwords are not refused here, so that check is left to the caller.
 */
#include "PasswordLine.h"

#include "Cancel.h"
#include "CliError.h"
#include "PasswordInput.h"

namespace velmora::cli {

void AppendPasswordByte(TSecretBytes &Password, std::uint8_t Byte) {
    if (!Password.Append(Byte))
        throw ECliError(ExitUsage, "The password is longer than 65536 bytes.");
}

// A held "\r" is stored before the new byte is looked at, which keeps the order: "x\ry" stores x,
// then nothing, then "\r" and y.
void TPasswordLine::Add(std::uint8_t Byte) {
    if (FPendingCr)
        AppendPasswordByte(FPassword, '\r');
    FPendingCr = Byte == '\r';
    if (!FPendingCr)
        AppendPasswordByte(FPassword, Byte);
}

void ReadPasswordLine(int Fd, const std::string &Source, TSecretBytes &Password) {
    TPasswordLine Line(Password);
    for (;;) {
        // Also where the signal came before the wait began, so a Ctrl-C is never lost.
        WaitUntilReady(Fd, TWaitFor::Reading);
        std::uint8_t Byte = 0;
        int Error = 0;
        const TByteRead Got = ReadPasswordByte(Fd, Byte, Error);
        // Must precede the tests of Got: after an interrupted read, Again would start another
        // round and Failed would report a file error.
        if (CancelRequested())
            throw ECancelled();
        if (Got == TByteRead::Again)
            continue;
        if (Got == TByteRead::Failed)
            throw ECliError(ExitFileError, WithSystemError("Cannot read the password from " + Source, Error));
        if (Got == TByteRead::End || Byte == '\n')
            break;
        Line.Add(Byte);
        SecureZero(&Byte, sizeof Byte);
    }
}

namespace {

// The password file's descriptor, closed on every way out.
class TPasswordFile {
public:
    // Takes over a descriptor that is already open; a failed open has to be sorted out before,
    // since the destructor closes whatever number it holds.
    explicit TPasswordFile(int Fd) noexcept : FFd(Fd) {}
    ~TPasswordFile() { ClosePasswordFile(FFd); }
    // A copy would close the same number twice, and the second close could hit another file opened
    // since.
    TPasswordFile(const TPasswordFile &) = delete;
    TPasswordFile &operator=(const TPasswordFile &) = delete;

private:
    int FFd;
};

} // namespace

void ReadPasswordFile(const std::string &Name, TSecretBytes &Password) {
    int Error = 0;
    const int Fd = OpenPasswordFile(Name, Error);
    if (Fd < 0)
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot open the password file \"" + Name + "\"", Error));
    const TPasswordFile File(Fd);
    ReadPasswordLine(Fd, "the password file", Password);
}

void ReadPasswordDescriptor(int Fd, TSecretBytes &Password) {
    CheckPasswordDescriptor(Fd);
    if (IsTerminal(Fd)) {
        AskOnTerminal(Fd, "Password: ", Password);
    } else {
        ReadBytesUnchanged(Fd); // the line break ends the password, "\r\n" or "\n"
        ReadPasswordLine(Fd, DescriptorSource(Fd), Password);
    }
}

std::string DescriptorSource(int Fd) {
    return "descriptor " + std::to_string(Fd);
}

void TTerminalPrompt::Ask(const char *Prompt, TSecretBytes &Password) {
    AskOnTerminal(FFd, Prompt, Password);
}

} // namespace velmora::cli
