#include "FdStream.h"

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

std::int64_t WriteOnce(int Fd, const void *Data, std::size_t Length, int &Error) noexcept {
    const ssize_t Put = ::write(Fd, Data, Length);
    if (Put > 0)
        return Put;
    if (Put < 0 && errno == EINTR)
        return 0;
    Error = Put == 0 ? ENOSPC : errno;
    return -1;
}

} // namespace velmora::cli
