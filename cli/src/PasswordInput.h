#pragma once
// The system's side of getting a password: lines from descriptors, a password file, the terminal.

#include "Password.h"

#include <cstdint>
#include <string>

namespace velmora::cli {

// One line from Fd, without its "\n" or "\r\n", read byte by byte so that nothing after it is taken
// from a pipe or terminal. Raises ECancelled when a cancel signal arrives while waiting. The loop is
// the same on every system (PasswordLine.cpp); ReadPasswordByte is each system's read.
void ReadPasswordLine(int Fd, const std::string &Source, TSecretBytes &Password);

// One byte from Fd. Failed leaves the reason in errno; Again asks for another wait and read.
enum class TByteRead { Byte, End, Again, Failed };
TByteRead ReadPasswordByte(int Fd, std::uint8_t &Byte) noexcept;

// Refuses a descriptor that is not open, or open for writing only. Raises ECliError (file error).
void CheckPasswordDescriptor(int Fd);

// The first line of the named file.
void ReadPasswordFile(const std::string &Name, TSecretBytes &Password);

// One line from an open descriptor; asked for without echo when it is a terminal.
void ReadPasswordDescriptor(int Fd, TSecretBytes &Password);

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
