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

bool ByteAt(const TFdStream &File, std::int64_t Offset, int &Error) noexcept {
    std::uint8_t Probe = 0;
    const ssize_t Got = ::pread(File.Handle(), &Probe, 1, static_cast<off_t>(Offset));
    Error = Got < 0 ? errno : 0;
    return Got > 0;
}

TSpoolCopier::TSpoolCopier(int From) : FFrom(From) {
    // A larger pipe moves more per call; where it can't be had the default serves.
    ::fcntl(From, F_SETPIPE_SZ, 1 << 20);
}

TSpoolStep TSpoolCopier::Step(const TFdStream &Spool, std::int64_t Offset) {
    ssize_t Got = -1;
    if (FSplicing) {
        // Pipe to file inside the kernel, without a copy through this process.
        loff_t At = Offset;
        Got = ::splice(FFrom, nullptr, Spool.Handle(), &At, BufferSize, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (Got < 0 && (errno == EINVAL || errno == ENOSYS)) {
            FSplicing = false;
            return {TSpoolResult::Again};
        }
        if (Got < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT || errno == EIO))
            return {TSpoolResult::KeepFailed, 0, errno};
    } else {
        Got = ::read(FFrom, FBuffer.get(), BufferSize);
        if (Got > 0) {
            const int Error = Spool.WriteAt(FBuffer.get(), static_cast<std::size_t>(Got), Offset);
            if (Error != 0)
                return {TSpoolResult::KeepFailed, 0, Error};
        }
    }
    if (Got == 0)
        return {TSpoolResult::End};
    if (Got < 0)
        return errno == EINTR || errno == EAGAIN ? TSpoolStep{TSpoolResult::Again}
                                                 : TSpoolStep{TSpoolResult::ReadFailed, 0, errno};
    return {TSpoolResult::Moved, Got};
}

} // namespace velmora::cli
