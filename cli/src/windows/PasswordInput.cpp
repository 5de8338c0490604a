#include "PasswordInput.h"

#include "Cancel.h"
#include "CliError.h"
#include "PasswordLine.h"

#include "platform/NativeFile.h"
#include "platform/UnicodeString.h"
#include "platform/Utf8Encoder.h"

#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace velmora::cli {

namespace {

HANDLE ConsoleHandle(int Fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(Fd));
}

bool IsConsole(HANDLE Handle) {
    DWORD Mode = 0;
    return ::GetConsoleMode(Handle, &Mode) != 0;
}

void WriteConsoleText(const char16_t *Text) {
    const native::TFileHandle Out(reinterpret_cast<native::THandle>(
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr)));
    if (!Out)
        return; // a prompt that can't be shown is no reason to fail
    DWORD Put = 0;
    ::WriteConsoleW(reinterpret_cast<HANDLE>(Out.Get()), Text,
                    static_cast<DWORD>(std::char_traits<char16_t>::length(Text)), &Put, nullptr);
}

// Echo off on the console for one scope; the old mode comes back on every way out, Ctrl-C included.
class TEchoOff {
public:
    explicit TEchoOff(HANDLE Console) : FConsole(Console) {
        if (!::GetConsoleMode(Console, &FSaved))
            return;
        FRestore = true;
        // Whole lines, Ctrl-C as a signal, nothing shown.
        ::SetConsoleMode(Console, (FSaved & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
        ::FlushConsoleInputBuffer(Console); // anything typed before the prompt was echoed already
    }
    ~TEchoOff() {
        if (!FRestore)
            return;
        ::SetConsoleMode(FConsole, FSaved);
        WriteConsoleText(u"\r\n"); // the user's Enter was not echoed
    }
    TEchoOff(const TEchoOff &) = delete;
    TEchoOff &operator=(const TEchoOff &) = delete;

private:
    HANDLE FConsole;
    DWORD FSaved = 0;
    bool FRestore = false;
};

// A line typed on the console, read as UTF-16 and kept as UTF-8, the bytes every other system and
// the Velmora window use for the same password.
void ReadConsoleLine(HANDLE Console, TSecretBytes &Password) {
    TUtf8Encoder Encoder;
    const auto Put = [&Password](std::uint8_t Byte) { AppendPasswordByte(Password, Byte); };
    char16_t Unit = 0;
    for (;;) {
        DWORD Got = 0;
        const BOOL Read = ::ReadConsoleW(Console, &Unit, 1, &Got, nullptr);
        if (CancelRequested())
            throw ECancelled();
        if (!Read)
            throw ECliError(ExitFileError, WithSystemError("Cannot read the password from the console",
                                                           static_cast<int>(::GetLastError())));
        if (Got == 0 || Unit == u'\n')
            break;
        if (Unit != u'\r')
            Encoder.Add(Unit, Put);
    }
    // A lone surrogate is no character; it goes in as U+FFFD, as the window encodes it.
    Encoder.Finish(Put);
    SecureZero(&Unit, sizeof Unit);
}

void AskOnConsole(HANDLE Console, const char *Prompt, TSecretBytes &Password) {
    // Echo goes off before the prompt shows, so nothing typed in answer to it can appear.
    TEchoOff Guard(Console);
    WriteConsoleText(Utf8ToUnicode(Prompt).c_str());
    ReadConsoleLine(Console, Password);
}

} // namespace

// Past the C run-time, whose errno would lose the system's reason; a pipe whose writer is done ends.
TByteRead ReadPasswordByte(int Fd, std::uint8_t &Byte, int &Error) noexcept {
    DWORD Got = 0;
    if (!::ReadFile(ConsoleHandle(Fd), &Byte, 1, &Got, nullptr)) {
        Error = static_cast<int>(::GetLastError());
        return Error == ERROR_BROKEN_PIPE || Error == ERROR_HANDLE_EOF ? TByteRead::End : TByteRead::Failed;
    }
    return Got == 0 ? TByteRead::End : TByteRead::Byte;
}

int OpenPasswordFile(const std::string &Name, int &Error) {
    const UnicodeString Wide = Utf8ToUnicode(Name);
    native::TFileHandle File(reinterpret_cast<native::THandle>(::CreateFileW(
        reinterpret_cast<const wchar_t *>(Wide.c_str()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!File) {
        Error = static_cast<int>(::GetLastError());
        return -1;
    }
    // The descriptor owns the handle once it has one.
    const int Fd = ::_open_osfhandle(File.Get(), _O_RDONLY | _O_BINARY);
    Error = Fd < 0 ? ERROR_TOO_MANY_OPEN_FILES : 0;
    if (Fd >= 0)
        File.Release();
    return Fd;
}

void ClosePasswordFile(int Fd) noexcept {
    if (Fd >= 0)
        ::_close(Fd);
}

// Descriptors other than 0 to 2 reach a Windows program only from a parent that passes them through
// the C run-time (as _spawn does); standard input is descriptor 0 as everywhere.
void CheckPasswordDescriptor(int Fd) {
    const HANDLE Handle = Fd >= 0 ? ConsoleHandle(Fd) : INVALID_HANDLE_VALUE;
    if (Handle == INVALID_HANDLE_VALUE || Handle == nullptr)
        throw ECliError(
            ExitFileError,
            WithSystemError("Cannot read the password from " + DescriptorSource(Fd), ERROR_INVALID_HANDLE));
}

bool IsTerminal(int Fd) noexcept {
    return IsConsole(ConsoleHandle(Fd));
}

void AskOnTerminal(int Fd, const char *Prompt, TSecretBytes &Password) {
    AskOnConsole(ConsoleHandle(Fd), Prompt, Password);
}

void ReadBytesUnchanged(int Fd) noexcept {
    ::_setmode(Fd, _O_BINARY);
}

TTerminalPrompt::TTerminalPrompt() : FFd(-1) {
    // The console itself, whatever standard input is: a password is never read from a pipe unasked.
    native::TFileHandle Console(reinterpret_cast<native::THandle>(
        ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr)));
    if (Console) {
        // The descriptor owns the handle once it has one.
        FFd = ::_open_osfhandle(Console.Get(), _O_RDONLY | _O_BINARY);
        if (FFd >= 0)
            Console.Release();
    }
    if (FFd >= 0 && IsConsole(ConsoleHandle(FFd)))
        return;
    if (FFd >= 0)
        ::_close(FFd);
    throw ECliError(ExitUsage, "No console to ask for the password. Use --password-file FILE or "
                               "--password-fd 0.");
}

TTerminalPrompt::~TTerminalPrompt() {
    if (FFd >= 0)
        ::_close(FFd);
}

} // namespace velmora::cli
