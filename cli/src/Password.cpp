#include "Password.h"

#include "Cancel.h"
#include "CliError.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace velmora::cli {

namespace {

// Closes a descriptor this code opened.
class TOwnedFd {
public:
    explicit TOwnedFd(int Fd) : FFd(Fd) {}
    ~TOwnedFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TOwnedFd(const TOwnedFd &) = delete;
    TOwnedFd &operator=(const TOwnedFd &) = delete;
    int Get() const noexcept { return FFd; }

private:
    int FFd;
};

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

void RequireUsable(const TSecretBytes &Password) {
    if (Password.Empty())
        throw ECliError(ExitUsage, "Password must not be empty.");
    if (!IsValidUtf8(Password.Bytes().data(), Password.Bytes().size()))
        throw ECliError(ExitUsage, "The password is not valid UTF-8.");
}

void AskOnTerminal(int Fd, const char *Prompt, TSecretBytes &Password) {
    // Echo goes off before the prompt shows, so nothing typed in answer to it can appear.
    TEchoOff Guard(Fd);
    WriteAll(Fd, Prompt);
    ReadPasswordLine(Fd, "the terminal", Password);
}

} // namespace

TSecretBytes::TSecretBytes() {
    FBytes.reserve(MaxPasswordBytes);
}

TSecretBytes::~TSecretBytes() {
    Wipe();
}

bool TSecretBytes::Append(std::uint8_t Byte) {
    if (FBytes.size() >= MaxPasswordBytes)
        return false;
    FBytes.push_back(Byte); // within the reserved capacity: never reallocates
    return true;
}

bool TSecretBytes::SameAs(const TSecretBytes &Other) const noexcept {
    return FBytes.size() == Other.FBytes.size() &&
           (FBytes.empty() || std::memcmp(FBytes.data(), Other.FBytes.data(), FBytes.size()) == 0);
}

void TSecretBytes::Wipe() noexcept {
    // Growing within the capacity only zero-fills; the wipe then covers every byte ever used.
    FBytes.resize(FBytes.capacity());
    if (!FBytes.empty())
        ::explicit_bzero(FBytes.data(), FBytes.size());
    FBytes.clear();
}

bool IsValidUtf8(const std::uint8_t *Bytes, std::size_t Count) noexcept {
    std::size_t I = 0;
    while (I < Count) {
        const std::uint8_t Lead = Bytes[I];
        std::size_t Length = 0;
        std::uint32_t Min = 0;
        std::uint32_t Code = 0;
        if (Lead < 0x80) {
            ++I;
            continue;
        } else if ((Lead & 0xE0) == 0xC0) {
            Length = 2, Min = 0x80, Code = Lead & 0x1F;
        } else if ((Lead & 0xF0) == 0xE0) {
            Length = 3, Min = 0x800, Code = Lead & 0x0F;
        } else if ((Lead & 0xF8) == 0xF0) {
            Length = 4, Min = 0x10000, Code = Lead & 0x07;
        } else {
            return false;
        }
        if (Count - I < Length)
            return false;
        for (std::size_t K = 1; K < Length; ++K) {
            if ((Bytes[I + K] & 0xC0) != 0x80)
                return false;
            Code = (Code << 6) | (Bytes[I + K] & 0x3F);
        }
        if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
            return false;
        I += Length;
    }
    return true;
}

void ReadPasswordLine(int Fd, const std::string &Source, TSecretBytes &Password) {
    bool PendingCr = false;
    for (;;) {
        // poll is never restarted after a signal, so Ctrl-C while waiting for input is seen at once.
        pollfd Wait{Fd, POLLIN, 0};
        if (::poll(&Wait, 1, -1) < 0) {
            if (errno != EINTR)
                throw ECliError(ExitFileError,
                                WithSystemError("Cannot read the password from " + Source, errno));
            if (CancelRequested())
                throw ECancelled();
            continue;
        }
        std::uint8_t Byte = 0;
        const ssize_t Got = ::read(Fd, &Byte, 1);
        if (Got < 0) {
            if (errno == EINTR) {
                if (CancelRequested())
                    throw ECancelled();
                continue;
            }
            if (errno == EAGAIN)
                continue;
            throw ECliError(ExitFileError, WithSystemError("Cannot read the password from " + Source, errno));
        }
        if (Got == 0 || Byte == '\n')
            break;
        if (PendingCr && !Password.Append('\r'))
            throw ECliError(ExitUsage, "The password is longer than 65536 bytes.");
        PendingCr = Byte == '\r';
        if (!PendingCr && !Password.Append(Byte))
            throw ECliError(ExitUsage, "The password is longer than 65536 bytes.");
        ::explicit_bzero(&Byte, sizeof Byte);
    }
    if (CancelRequested())
        throw ECancelled();
}

void ReadPassword(const TCliOptions &Options, bool Confirm, TSecretBytes &Password) {
    if (Options.PasswordFile) {
        const TOwnedFd File(::open(Options.PasswordFile->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (File.Get() < 0)
            throw ECliError(
                ExitFileError,
                WithSystemError("Cannot open the password file \"" + *Options.PasswordFile + "\"", errno));
        ReadPasswordLine(File.Get(), "the password file", Password);
    } else if (Options.PasswordFd) {
        const int Fd = *Options.PasswordFd;
        if (::fcntl(Fd, F_GETFD) < 0)
            throw ECliError(
                ExitFileError,
                WithSystemError("Cannot read the password from descriptor " + std::to_string(Fd), errno));
        if (::isatty(Fd)) {
            AskOnTerminal(Fd, "Password: ", Password);
        } else {
            ReadPasswordLine(Fd, "descriptor " + std::to_string(Fd), Password);
        }
    } else {
        const TOwnedFd Terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
        if (Terminal.Get() < 0)
            throw ECliError(
                ExitUsage,
                "No terminal to ask for the password. Use --password-file FILE or --password-fd N.");
        AskOnTerminal(Terminal.Get(), "Password: ", Password);
        RequireUsable(Password);
        if (Confirm) {
            TSecretBytes Again;
            AskOnTerminal(Terminal.Get(), "Repeat the password: ", Again);
            if (!Again.SameAs(Password))
                throw ECliError(ExitUsage, "The passwords do not match.");
        }
    }
    RequireUsable(Password);
}

} // namespace velmora::cli
