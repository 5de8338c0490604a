#pragma once
// Getting a password: lines from descriptors, a password file, the terminal.

#include "Password.h"

#include <cstdint>
#include <string>

namespace velmora::cli {

// One line from Fd, without its "\n" or "\r\n", read byte by byte so that nothing after it is taken
// from a pipe or terminal. Raises ECancelled when a cancel signal arrives while waiting. The loop is
// the same on every system (PasswordLine.cpp); ReadPasswordByte is each system's read.
void ReadPasswordLine(int Fd, const std::string &Source, TSecretBytes &Password);

// One byte from Fd. Failed leaves the system's reason in Error; Again asks for another wait and read.
enum class TByteRead { Byte, End, Again, Failed };
TByteRead ReadPasswordByte(int Fd, std::uint8_t &Byte, int &Error) noexcept;

// The first line of the named file.
void ReadPasswordFile(const std::string &Name, TSecretBytes &Password);

// One line from an open descriptor; asked for without echo when it is a terminal.
void ReadPasswordDescriptor(int Fd, TSecretBytes &Password);

// What follows is each system's: the flows above are the same everywhere (PasswordLine.cpp).

// Refuses a descriptor that is not open, or open for writing only. Raises ECliError (file error).
void CheckPasswordDescriptor(int Fd);

// "descriptor N", as messages name it.
std::string DescriptorSource(int Fd);

// The password file opened for reading, without blocking on a FIFO where the system has them; -1
// and the system's reason in Error when it can't be opened. ClosePasswordFile closes it.
int OpenPasswordFile(const std::string &Name, int &Error);
void ClosePasswordFile(int Fd) noexcept;

// Whether Fd is a terminal (a console), where the password is asked for without echo.
bool IsTerminal(int Fd) noexcept;
void AskOnTerminal(int Fd, const char *Prompt, TSecretBytes &Password);

// Bytes from Fd come as they are, no line break changed.
void ReadBytesUnchanged(int Fd) noexcept;

// The controlling terminal, for asking without echo.
class TTerminalPrompt {
public:
    // Raises ECliError (usage) when there is no terminal.
    TTerminalPrompt();
    ~TTerminalPrompt();
    TTerminalPrompt(const TTerminalPrompt &) = delete;
    TTerminalPrompt &operator=(const TTerminalPrompt &) = delete;

    void Ask(const char *Prompt, TSecretBytes &Password);

private:
    int FFd;
};

} // namespace velmora::cli
