#include "Cancel.h"

#include "CliError.h"

#include <atomic>

#include <windows.h>

namespace velmora::cli {

namespace {

std::atomic<bool> CancelFlag{false};

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnConsoleControl(DWORD Event) {
    switch (Event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        CancelFlag = true;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process after this anyway; the temporary file, marked for deletion,
        // goes with it.
        CancelFlag = true;
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void InstallCancelHandlers() {
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool CancelRequested() noexcept {
    return CancelFlag;
}

// Windows has no SIGQUIT; Ctrl-Break already cancels.
void CancelOnQuitToo() {}

// ReadFile on a pipe or the console can't be interrupted by a console event, so the wait looks at the
// cancel flag between short waits. Files are always ready.
void WaitUntilReadable(native::THandle Readable) {
    const HANDLE Handle = reinterpret_cast<HANDLE>(Readable);
    if (Handle == INVALID_HANDLE_VALUE)
        return;
    const DWORD Type = ::GetFileType(Handle);
    DWORD Mode = 0;
    const bool Console = Type == FILE_TYPE_CHAR && ::GetConsoleMode(Handle, &Mode);
    for (;;) {
        if (CancelRequested())
            throw ECancelled();
        if (Type == FILE_TYPE_PIPE) {
            DWORD Available = 0;
            // A broken pipe is ready too: the read then reports its end.
            if (!::PeekNamedPipe(Handle, nullptr, 0, nullptr, &Available, nullptr) || Available > 0)
                return;
            ::Sleep(10);
        } else if (Console) {
            if (::WaitForSingleObject(Handle, 50) == WAIT_OBJECT_0)
                return;
        } else {
            return;
        }
    }
}

bool TArrivalWait::Prepare() noexcept {
    return true;
}

// As WaitUntilReadable, with Stop looked at between the short waits too.
bool TArrivalWait::Wait(native::THandle Readable) noexcept {
    const HANDLE Handle = reinterpret_cast<HANDLE>(Readable);
    for (;;) {
        if (FStopped || CancelFlag)
            return false;
        DWORD Available = 0;
        if (!::PeekNamedPipe(Handle, nullptr, 0, nullptr, &Available, nullptr) || Available > 0)
            return true;
        ::Sleep(10);
    }
}

void TArrivalWait::Stop() noexcept {
    FStopped = true;
}

} // namespace velmora::cli
