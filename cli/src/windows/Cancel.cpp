#include "Cancel.h"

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
        // The process ends when this returns: give the work a moment to see the flag and remove its
        // temporary file. The system allows a few seconds.
        CancelFlag = true;
        ::Sleep(2000);
        return TRUE;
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

// Console events come on threads of their own anyway; nothing to keep away from this one.
std::thread StartThreadWithoutSignals(std::function<void()> Body) {
    return std::thread(std::move(Body));
}

} // namespace velmora::cli
