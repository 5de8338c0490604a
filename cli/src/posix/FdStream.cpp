#include "FdStream.h"

#include "Cancel.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velmora::cli {

namespace {

// Keeps each transfer within what read(2) and write(2) move in one call.
constexpr std::int64_t MaxTransfer = 1 << 30;

} // namespace

TFdStream::~TFdStream() {
    if (FFd >= 0)
        ::close(FFd);
}

std::int64_t TFdStream::Read(void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    for (;;) {
        const ssize_t Got = ::read(FFd, Buffer, static_cast<std::size_t>(std::min(Count, MaxTransfer)));
        if (Got >= 0)
            return Got;
        if (errno != EINTR) {
            FLastError = errno;
            return 0;
        }
    }
}

std::int64_t TFdStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    for (;;) {
        const ssize_t Put = ::write(FFd, Buffer, static_cast<std::size_t>(std::min(Count, MaxTransfer)));
        if (Put > 0)
            return Put;
        if (Put == 0) {
            FLastError = ENOSPC;
            return 0;
        }
        if (errno != EINTR) {
            FLastError = errno;
            return 0;
        }
    }
}

std::int64_t TFdStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t Result = ::lseek(FFd, static_cast<off_t>(Offset), Whence);
    if (Result < 0) {
        FLastError = errno;
        throw EStreamError(std::string_view(std::string("Stream seek error. ") + std::strerror(errno)));
    }
    return Result;
}

std::int64_t TFdStream::Size() {
    struct stat Info {};
    if (::fstat(FFd, &Info) != 0) {
        FLastError = errno;
        throw EStreamError(std::string_view(std::strerror(errno)));
    }
    return Info.st_size;
}

void TFdStream::SetSize(std::int64_t Value) {
    if (Value < 0)
        throw EWriteError();
    // A disk too full for the result is refused now, before the key derivation and any writing: by
    // its free blocks, then by reserving them. Where the file system can't reserve (EOPNOTSUPP), the
    // free blocks alone decide; posix_fallocate would instead write the whole file there once.
    const std::int64_t Current = Size();
    const std::int64_t Growth = Value - Current;
    struct statvfs Disk {};
    if (Growth > 0 && ::fstatvfs(FFd, &Disk) == 0) {
        // The superuser may also use the blocks reserved for it.
        const auto Blocks = ::geteuid() == 0 ? Disk.f_bfree : Disk.f_bavail;
        if (static_cast<unsigned long long>(Growth) / Disk.f_frsize >= Blocks) {
            FLastError = ENOSPC;
            throw EWriteError();
        }
    }
    while (Growth > 0 &&
           ::fallocate(FFd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(Current), static_cast<off_t>(Growth)) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EOPNOTSUPP || errno == ENOSYS)
            break;
        FLastError = errno;
        throw EWriteError();
    }
    if (::ftruncate(FFd, static_cast<off_t>(Value)) != 0) {
        FLastError = errno;
        throw EWriteError();
    }
}

int TFdStream::WriteAt(const void *Buffer, std::size_t Count, std::int64_t Offset) const noexcept {
    const auto *P = static_cast<const std::uint8_t *>(Buffer);
    // Writeback of what lands here starts at once, so that the sync before the commit waits little.
    const off_t Start = static_cast<off_t>(Offset);
    const off_t Length = static_cast<off_t>(Count);
    while (Count > 0) {
        const ssize_t Put = ::pwrite(FFd, P, Count, static_cast<off_t>(Offset));
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put < 0)
            return errno;
        if (Put == 0)
            return ENOSPC;
        P += Put;
        Offset += Put;
        Count -= static_cast<std::size_t>(Put);
    }
    ::sync_file_range(FFd, Start, Length, SYNC_FILE_RANGE_WRITE);
    return 0;
}

std::int64_t TFdStream::ReadAt(void *Buffer, std::int64_t Count, std::int64_t Offset) const noexcept {
    if (Count <= 0)
        return 0;
    for (;;) {
        const ssize_t Got = ::pread(FFd, Buffer, static_cast<std::size_t>(std::min(Count, MaxTransfer)),
                                    static_cast<off_t>(Offset));
        if (Got < 0 && errno == EINTR)
            continue;
        return Got < 0 ? 0 : Got;
    }
}

void TFdStream::Close() {
    const int Fd = FFd;
    FFd = -1;
    // Some file systems report a failed write only here.
    if (::close(Fd) != 0 && errno != EINTR) {
        FLastError = errno;
        throw EWriteError();
    }
}

void TFdStream::Sync() {
    if (::fsync(FFd) != 0) {
        FLastError = errno;
        throw EWriteError();
    }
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
            ::write(FFd, P + Done, static_cast<std::size_t>(std::min(Count - Done, MaxTransfer)));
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
