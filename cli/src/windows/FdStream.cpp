// TFdStream over a C run-time descriptor: the transfers go to its system handle directly.

#include "FdStream.h"

#include <algorithm>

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

// Standard output, forward only. A reader that stopped reading makes WriteFile fail (ERROR_NO_DATA):
// that failure, with its reason, is what the caller sees.
std::int64_t TForwardOutput::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    const auto *P = static_cast<const std::uint8_t *>(Buffer);
    std::int64_t Done = 0;
    while (Done < Count) {
        DWORD Put = 0;
        if (!::WriteFile(HandleOf(FFd), P + Done,
                         static_cast<DWORD>(std::min(Count - Done, native::MaxTransfer)), &Put, nullptr)) {
            FLastError = static_cast<int>(::GetLastError());
            break;
        }
        if (Put == 0) {
            FLastError = ERROR_DISK_FULL;
            break;
        }
        Done += Put;
    }
    FPosition += Done;
    return Done;
}

} // namespace velmora::cli
