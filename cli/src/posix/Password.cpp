#include "Password.h"

#include "Cancel.h"
#include "CliError.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace velmora::cli {

namespace {

void WriteAll(int Fd, const char *Text) {
    std::size_t Left = std::strlen(Text);
    while (Left > 0) {
        const ssize_t Put = ::write(Fd, Text, Left);
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            return; // a prompt that can't be shown is no reason to fail
        Text += Put;
        Left -= static_cast<std::size_t>(Put);
    }
}

// Echo off on a terminal for one scope; the old settings come back on every way out, Ctrl-C included.
class TEchoOff {
public:
    explicit TEchoOff(int Fd) : FFd(Fd) {
        termios Current{};
        if (::tcgetattr(Fd, &Current) != 0)
            return;
        FSaved = Current;
        Current.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        // TCSAFLUSH drops anything typed before the prompt, which was echoed already.
        ::tcsetattr(Fd, TCSAFLUSH, &Current);
    }
    ~TEchoOff() {
        if (!FSaved)
            return;
        ::tcsetattr(FFd, TCSANOW, &*FSaved);
        WriteAll(FFd, "\n"); // the user's Enter was not echoed
    }
    TEchoOff(const TEchoOff &) = delete;
    TEchoOff &operator=(const TEchoOff &) = delete;

private:
    int FFd;
    std::optional<termios> FSaved;
};

} // namespace

void AskOnTerminal(native::THandle File, const char *Prompt, TSecretBytes &Password) {
    const int Fd = static_cast<int>(File);
    // Echo goes off before the prompt shows, so nothing typed in answer to it can appear.
    TEchoOff Guard(Fd);
    WriteAll(Fd, Prompt);
    ReadPasswordLine(File, "the terminal", Password);
}

TByteRead ReadPasswordByte(native::THandle File, std::uint8_t &Byte, int &Error) noexcept {
    const ssize_t Got = ::read(static_cast<int>(File), &Byte, 1);
    if (Got < 0) {
        Error = errno;
        return Error == EINTR || Error == EAGAIN ? TByteRead::Again : TByteRead::Failed;
    }
    return Got == 0 ? TByteRead::End : TByteRead::Byte;
}

void CheckPasswordDescriptor(int Fd) {
    const int Flags = ::fcntl(Fd, F_GETFL);
    if (Flags < 0)
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot read the password from " + DescriptorSource(Fd), errno));
    // Waiting on the write end of a pipe would never end.
    if ((Flags & O_ACCMODE) == O_WRONLY)
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot read the password from " + DescriptorSource(Fd) +
                                            ", which is open for writing only",
                                        EBADF));
}

native::THandle DescriptorHandle(int Fd) noexcept {
    return Fd;
}

void ReadBytesUnchanged(int) noexcept {}

TTerminalPrompt::TTerminalPrompt() : FTerminal(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {
    if (!FTerminal)
        throw ECliError(ExitUsage,
                        "No terminal to ask for the password. Use --password-file FILE or --password-fd N.");
}

} // namespace velmora::cli
