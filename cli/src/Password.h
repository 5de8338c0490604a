#pragma once
// Getting the password: from the terminal without echo, from a file's first line, or from a descriptor.
// Its bytes live in a TSecretBytes of MaxPasswordBytes, wiped when it goes, or as soon as the key is
// derived. The flows are the same on every system (Password.cpp); the reads are each system's.

#include "CommandLine.h"

#include "platform/NativeFile.h"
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

// Raises ECliError (usage) when the password already holds MaxPasswordBytes.
void AppendPasswordByte(TSecretBytes &Password, std::uint8_t Byte);

// A password line as its bytes arrive: the line break ends it, "\n" or "\r\n", and a password longer
// than allowed is refused rather than cut. A "\r" is held back until the next byte shows that it
// does not begin the "\r\n" that ends the line.
class TPasswordLine {
public:
    explicit TPasswordLine(TSecretBytes &Password) noexcept : FPassword(Password) {}

    // Raises ECliError (usage) when the password gets too long.
    void Add(std::uint8_t Byte);

private:
    TSecretBytes &FPassword;
    bool FPendingCr = false;
};

// One line from File, without its "\n" or "\r\n", read byte by byte so that nothing after it is taken
// from a pipe or terminal. Raises ECancelled when a cancel signal arrives while waiting.
void ReadPasswordLine(native::THandle File, const std::string &Source, TSecretBytes &Password);
// The first line of the named file.
void ReadPasswordFile(const std::string &Name, TSecretBytes &Password);
// One line from an open descriptor; asked for without echo when it is a terminal.
void ReadPasswordDescriptor(int Fd, TSecretBytes &Password);
// "descriptor N", as messages name it.
std::string DescriptorSource(int Fd);

// The controlling terminal (the console on Windows), for asking without echo.
class TTerminalPrompt {
public:
    // Raises ECliError (usage) when there is none.
    TTerminalPrompt();

    void Ask(const char *Prompt, TSecretBytes &Password);

private:
    native::TFileHandle FTerminal;
};

// What follows is each system's (posix/Password.cpp, windows/Password.cpp).

// One byte from File. Failed leaves the system's reason in Error; Again asks for another wait and read.
enum class TByteRead { Byte, End, Again, Failed };
TByteRead ReadPasswordByte(native::THandle File, std::uint8_t &Byte, int &Error) noexcept;
// Refuses a descriptor that is not open, or open for writing only. Raises ECliError (file error).
void CheckPasswordDescriptor(int Fd);
// The system's handle behind descriptor Fd, which the C run-time numbers on Windows.
native::THandle DescriptorHandle(int Fd) noexcept;
// Bytes from descriptor Fd come as they are, no line break changed.
void ReadBytesUnchanged(int Fd) noexcept;
// Asks on the terminal File with echo off, the old settings back on every way out.
void AskOnTerminal(native::THandle File, const char *Prompt, TSecretBytes &Password);

} // namespace velmora::cli
