#include "Console.h"

#include "platform/NativeFile.h"
#include "platform/UnicodeString.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace velmora::cli {

namespace {
HANDLE Stderr() {
    return ::GetStdHandle(STD_ERROR_HANDLE);
}
} // namespace

bool StderrIsTerminal() noexcept {
    DWORD Mode = 0;
    return ::GetConsoleMode(Stderr(), &Mode) != 0;
}

void WriteStderr(std::string_view Text) noexcept {
    const HANDLE Handle = Stderr();
    if (Handle == nullptr || Handle == INVALID_HANDLE_VALUE)
        return;
    try {
        DWORD Mode = 0;
        if (::GetConsoleMode(Handle, &Mode)) {
            // A console shows UTF-16; the bytes of a UTF-8 name would come out in its code page.
            const UnicodeString Wide = Utf8ToUnicode(Text);
            DWORD Put = 0;
            ::WriteConsoleW(Handle, Wide.data(), static_cast<DWORD>(Wide.size()), &Put, nullptr);
            return;
        }
    } catch (...) {
        return; // out of memory: a message that can't be shown is no reason to fail
    }
    const char *P = Text.data();
    std::size_t Left = Text.size();
    while (Left > 0) {
        DWORD Put = 0;
        if (!::WriteFile(Handle, P, static_cast<DWORD>(Left), &Put, nullptr) || Put == 0)
            return;
        P += Put;
        Left -= Put;
    }
}

// The system's own code, which the failed write left, says whether the reader went away
// (ERROR_NO_DATA); the C run-time's errno need not.
int FlushStdout() noexcept {
    ::SetLastError(0);
    if (std::fflush(stdout) == 0)
        return 0;
    const DWORD Code = ::GetLastError();
    return Code != 0 ? static_cast<int>(Code) : native::IoFailure;
}

} // namespace velmora::cli

namespace velmora::cli {

int DuplicateStandardStream(TStandardStream Which, native::TFileHandle &Copy) noexcept {
    const bool Input = Which == TStandardStream::Input;
    const HANDLE Standard = ::GetStdHandle(Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    HANDLE Own = INVALID_HANDLE_VALUE;
    if (Standard == nullptr || Standard == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    // The system's own reason otherwise: out of handles or memory is said as such.
    if (!::DuplicateHandle(::GetCurrentProcess(), Standard, ::GetCurrentProcess(), &Own, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return static_cast<int>(::GetLastError());
    // The data goes to the handle, past the C run-time's text mode; what stdio writes is binary too.
    if (!Input)
        ::_setmode(1, _O_BINARY);
    Copy = native::TFileHandle(reinterpret_cast<native::THandle>(Own));
    return 0;
}

bool IsTerminal(native::THandle Handle) noexcept {
    DWORD Mode = 0;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(Handle), &Mode) != 0;
}

// No signal cuts a transfer short here, and standard streams have no non-blocking mode.
bool MayRetry(int) noexcept {
    return false;
}

} // namespace velmora::cli
