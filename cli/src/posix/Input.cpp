#include "Input.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::cli {

namespace {

int Fd(native::THandle File) noexcept {
    return static_cast<int>(File);
}

} // namespace

// Without blocking: a FIFO is then waited on where a cancel signal ends the wait.
int OpenForReading(const std::string &Name, bool, native::TFileHandle &File) noexcept {
    const int Opened = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (Opened < 0)
        return errno;
    File = native::TFileHandle(Opened);
    return 0;
}

void PrepareSequentialReading(native::THandle File) noexcept {
    ::fcntl(Fd(File), F_SETFL, ::fcntl(Fd(File), F_GETFL) & ~O_NONBLOCK);
    // A larger read-ahead window helps on disks.
    ::posix_fadvise(Fd(File), 0, 0, POSIX_FADV_SEQUENTIAL);
}

void PrepareStreamedRead(native::THandle File, bool Arriving) noexcept {
    // A larger pipe moves more per call; where it can't be had the default serves.
    if (Arriving)
        ::fcntl(Fd(File), F_SETPIPE_SZ, 1 << 20);
}

// Standard input may have been left non-blocking by whoever shares it, so a read never waits blindly.
std::int64_t BytesWaiting(native::THandle File) noexcept {
    int Waiting = 0;
    return ::ioctl(Fd(File), FIONREAD, &Waiting) != 0 ? 0 : std::max(Waiting, 0);
}

bool IsPipe(native::THandle File) noexcept {
    struct stat Info {};
    return ::fstat(Fd(File), &Info) == 0 && (S_ISFIFO(Info.st_mode) || S_ISSOCK(Info.st_mode));
}

} // namespace velmora::cli
