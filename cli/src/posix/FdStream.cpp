#include "FdStream.h"

#include "Cancel.h"

#include <algorithm>
#include <cerrno>

#include <sys/statvfs.h>
#include <unistd.h>

namespace velmora::cli {

native::THandle SystemHandle(int Fd) noexcept {
    return Fd;
}

int CloseDescriptor(int Fd) noexcept {
    return native::CloseHandle(Fd);
}

int CheckRoom(int Fd, std::int64_t Growth) noexcept {
    // Where the file system can't reserve (EOPNOTSUPP), the free blocks alone decide; posix_fallocate
    // would instead write the whole file there once.
    struct statvfs Disk {};
    if (::fstatvfs(Fd, &Disk) != 0)
        return 0;
    // The superuser may also use the blocks reserved for it.
    const auto Blocks = ::geteuid() == 0 ? Disk.f_bfree : Disk.f_bavail;
    return static_cast<unsigned long long>(Growth) / Disk.f_frsize >= Blocks ? ENOSPC : 0;
}

std::int64_t TForwardOutput::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    const auto *P = static_cast<const std::uint8_t *>(Buffer);
    std::int64_t Done = 0;
    while (Done < Count) {
        // A signal that cut a write short must not leave the rest waiting on a reader that stopped.
        if (CancelRequested())
            break;
        const ssize_t Put =
            ::write(FFd, P + Done, static_cast<std::size_t>(std::min(Count - Done, native::MaxTransfer)));
        if (Put > 0) {
            Done += Put;
            continue;
        }
        if (Put < 0 && errno == EINTR) {
            // A reader that stopped reading can't keep a cancel waiting.
            if (CancelRequested())
                break;
            continue;
        }
        FLastError = Put == 0 ? ENOSPC : errno;
        break;
    }
    FPosition += Done;
    return Done;
}

} // namespace velmora::cli
