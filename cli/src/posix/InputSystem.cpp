/*
 * Wraps the system calls for opening and examining input. Failures come back as results, with
 * errno handed out through Error where a function has that parameter, so the caller decides what
 * to report. OpenInputFile opens without blocking, and PrepareSequentialReading later makes the
 * descriptor blocking again.
 */
#include "InputSystem.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::cli {

int DuplicateStandardInput(int &Error) noexcept {
    const int Fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    Error = Fd < 0 ? errno : 0;
    return Fd;
}

// A failed stat gives false too, which leaves a missing name for the open to report.
bool NamesNoRegularFile(const std::string &Name) {
    struct stat Info {};
    return ::stat(Name.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode);
}

int OpenInputFile(const std::string &Name, int &Error) {
    const int Fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    Error = Fd < 0 ? errno : 0;
    return Fd;
}

void PrepareSequentialReading(int Fd) noexcept {
    ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
    // A larger read-ahead window helps on disks.
    ::posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool StateOf(int Fd, TFileState &State, int &Error) noexcept {
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0) {
        Error = errno;
        return false;
    }
    // FIFOs, sockets and devices all fall to Stream. On failure State stays untouched; on success
    // Error does.
    State.Kind = S_ISREG(Info.st_mode)   ? TInputKind::Regular
                 : S_ISDIR(Info.st_mode) ? TInputKind::Folder
                                         : TInputKind::Stream;
    State.Size = static_cast<std::int64_t>(Info.st_size);
    State.ModifiedNs = static_cast<std::int64_t>(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
    State.Identity = {static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
    return true;
}

std::int64_t CurrentOffset(int Fd) noexcept {
    return ::lseek(Fd, 0, SEEK_CUR);
}

// False means end of file when Error is 0, and a failed read otherwise.
bool ByteAt(const TFdStream &File, std::int64_t Offset, int &Error) noexcept {
    std::uint8_t Probe = 0;
    const ssize_t Got = ::pread(File.Handle(), &Probe, 1, static_cast<off_t>(Offset));
    Error = Got < 0 ? errno : 0;
    return Got > 0;
}

} // namespace velmora::cli
