#include "Password.h"

#include "Cancel.h"
#include "CliError.h"
#include "Console.h"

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

HANDLE AsHandle(native::THandle Handle) {
    return reinterpret_cast<HANDLE>(Handle);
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
TByteRead ReadPasswordByte(native::THandle File, std::uint8_t &Byte, int &Error) noexcept {
    DWORD Got = 0;
    if (!::ReadFile(AsHandle(File), &Byte, 1, &Got, nullptr)) {
        Error = static_cast<int>(::GetLastError());
        return Error == ERROR_BROKEN_PIPE || Error == ERROR_HANDLE_EOF ? TByteRead::End : TByteRead::Failed;
    }
    return Got == 0 ? TByteRead::End : TByteRead::Byte;
}

// Descriptors other than 0 to 2 reach a Windows program only from a parent that passes them through
// the C run-time (as _spawn does); standard input is descriptor 0 as everywhere.
native::THandle DescriptorHandle(int Fd) noexcept {
    return Fd >= 0 ? static_cast<native::THandle>(::_get_osfhandle(Fd)) : native::NoHandle;
}

void CheckPasswordDescriptor(int Fd) {
    const native::THandle Handle = DescriptorHandle(Fd);
    if (Handle == native::NoHandle || Handle == 0)
        throw ECliError(
            ExitFileError,
            WithSystemError("Cannot read the password from " + DescriptorSource(Fd), ERROR_INVALID_HANDLE));
}

void AskOnTerminal(native::THandle File, const char *Prompt, TSecretBytes &Password) {
    AskOnConsole(AsHandle(File), Prompt, Password);
}

void ReadBytesUnchanged(int Fd) noexcept {
    ::_setmode(Fd, _O_BINARY);
}

TTerminalPrompt::TTerminalPrompt() {
    // The console itself, whatever standard input is: a password is never read from a pipe unasked.
    FTerminal = native::TFileHandle(reinterpret_cast<native::THandle>(
        ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr)));
    if (!FTerminal || !IsTerminal(FTerminal.Get()))
        throw ECliError(ExitUsage, "No console to ask for the password. Use --password-file FILE or "
                                   "--password-fd 0.");
}

} // namespace velmora::cli
