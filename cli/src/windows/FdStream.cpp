// TFdStream over a C run-time descriptor: the transfers go to its system handle directly.

#include "FdStream.h"

#include <io.h>
#include <windows.h>

namespace velmora::cli {

namespace {

HANDLE HandleOf(int Fd) noexcept {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(Fd));
}

} // namespace

native::THandle SystemHandle(int Fd) noexcept {
    return static_cast<native::THandle>(::_get_osfhandle(Fd));
}

// The run-time's close leaves CloseHandle's code behind when that failed; otherwise the descriptor
// was none.
int CloseDescriptor(int Fd) noexcept {
    ::SetLastError(0);
    if (::_close(Fd) == 0)
        return 0;
    const DWORD Code = ::GetLastError();
    return Code != 0 ? static_cast<int>(Code) : ERROR_INVALID_HANDLE;
}

int CheckRoom(int, std::int64_t) noexcept {
    // Setting the end allocates the space on NTFS, so a disk too full for the result fails there.
    return 0;
}

// A reader that stopped reading makes WriteFile fail (ERROR_NO_DATA): that failure, with its reason,
// is what the caller sees. No signal cuts a write short here.
std::int64_t WriteOnce(int Fd, const void *Data, std::size_t Length, int &Error) noexcept {
    DWORD Put = 0;
    if (!::WriteFile(HandleOf(Fd), Data, static_cast<DWORD>(Length), &Put, nullptr)) {
        Error = static_cast<int>(::GetLastError());
        return -1;
    }
    if (Put == 0) {
        Error = ERROR_DISK_FULL;
        return -1;
    }
    return Put;
}

} // namespace velmora::cli
