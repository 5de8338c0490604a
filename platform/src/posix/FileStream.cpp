// Files held without sharing. Linux has no share modes, so the process remembers the identity
// (device, inode) of every file a TFileStream holds, and an advisory lock tells other processes.

#include "../FileTransfer.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// Reserves Length bytes from Offset without changing the size, so that a full disk shows when the size
// is set rather than in some write later. Where the file system can't (EOPNOTSUPP, as on some network
// file systems), nothing is reserved: setting the size must still work. 0 or the system's error.
int ReserveSpace(int Fd, std::int64_t Offset, std::int64_t Length) noexcept {
    for (;;) {
        if (::fallocate(Fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(Offset), static_cast<off_t>(Length)) == 0)
            return 0;
        if (errno == EINTR) continue;
        return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
    }
}

using TFileIdentity = std::pair<std::uint64_t, std::uint64_t>;

struct THeldFiles {
    std::mutex Lock;
    std::set<TFileIdentity> Held;
};

THeldFiles &HeldFiles() {
    static THeldFiles Files;
    return Files;
}

constexpr const char *SharingViolation =
    "The process cannot access the file because it is being used by another process";

std::string ExpandFileName(const std::string &FileName) {
    if (FileName.empty()) return FileName;
    std::error_code Error;
    const std::filesystem::path Absolute = std::filesystem::absolute(FileName, Error);
    return Error ? FileName : Absolute.lexically_normal().string();
}

[[noreturn]] void RaiseOpenError(bool Create, const std::string &FileName, const std::string &Reason) {
    const std::string Message =
        std::string(Create ? "Cannot create file \"" : "Cannot open file \"") + ExpandFileName(FileName) + "\". " + Reason;
    if (Create) throw EFCreateError(std::string_view(Message));
    throw EFOpenError(std::string_view(Message));
}

// Keeps each transfer within what read(2) and write(2) move in one call.
constexpr std::int64_t MaxTransfer = 1 << 30;

int WriteAt(int Fd, const std::uint8_t *Data, std::size_t Length, std::int64_t Offset) {
    while (Length > 0) {
        const ssize_t Put = ::pwrite(Fd, Data, Length, static_cast<off_t>(Offset));
        if (Put < 0 && errno == EINTR) continue;
        if (Put < 0) return errno;
        if (Put == 0) return ENOSPC;
        Data += Put;
        Offset += Put;
        Length -= static_cast<std::size_t>(Put);
    }
    return 0;
}

std::int64_t ReadAt(int Fd, std::uint8_t *Data, std::size_t Length, std::int64_t Offset) {
    for (;;) {
        const ssize_t Got = ::pread(Fd, Data, Length, static_cast<off_t>(Offset));
        if (Got >= 0) return Got;
        if (errno != EINTR) return -1;
    }
}

} // namespace

namespace detail {

std::thread StartTransferThread(std::function<void()> Body) {
    sigset_t All, Previous;
    sigfillset(&All);
    ::pthread_sigmask(SIG_SETMASK, &All, &Previous);
    std::thread Thread;
    try {
        Thread = std::thread(std::move(Body));
    } catch (const std::system_error &) {
        // No thread to be had: the transfers then run on the caller's thread.
    }
    ::pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
    return Thread;
}

} // namespace detail

TFileStream::TFileStream(const UnicodeString &FileName, std::uint16_t Mode)
    : TFileStream(UnicodeToUtf8(FileName), Mode) {}

TFileStream::TFileStream(const std::string &FileName, std::uint16_t Mode) : FFileName(FileName) {
    const bool Create = Mode == fmCreate;
    if (!Create && Mode != fmOpenRead) throw EArgumentException(std::string_view("Unsupported file mode."));

    // Never O_TRUNC here: a held file must keep every byte, so truncation waits for the checks.
    const int Fd = Create ? ::open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)
                          : ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) RaiseOpenError(Create, FileName, std::strerror(errno));

    struct stat Info {};
    if (::fstat(Fd, &Info) != 0) {
        const int Error = errno;
        ::close(Fd);
        RaiseOpenError(Create, FileName, std::strerror(Error));
    }
    if (S_ISDIR(Info.st_mode)) {
        ::close(Fd);
        RaiseOpenError(Create, FileName, std::strerror(EISDIR));
    }

    // Only a regular file has a length to empty, and only its contents need guarding from other
    // processes; a device such as /dev/null is written as it is, by as many as like.
    const bool Regular = S_ISREG(Info.st_mode);
    const TFileIdentity Identity{static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
    THeldFiles &Files = HeldFiles();
    {
        std::lock_guard<std::mutex> Guard(Files.Lock);
        if (Files.Held.count(Identity) != 0 || (Regular && ::flock(Fd, LOCK_EX | LOCK_NB) != 0)) {
            ::close(Fd);
            RaiseOpenError(Create, FileName, SharingViolation);
        }
        Files.Held.insert(Identity);
    }

    // An empty file is left alone: ext4 takes a truncation to zero for a file being replaced and writes
    // the whole new content out when it is closed, which made each command wait for the disk.
    if (Create && Regular && Info.st_size != 0 && ::ftruncate(Fd, 0) != 0) {
        const int Error = errno;
        ::close(Fd);
        std::lock_guard<std::mutex> Guard(Files.Lock);
        Files.Held.erase(Identity);
        RaiseOpenError(Create, FileName, std::strerror(Error));
    }

    FHandle = Fd;
    FDevice = Identity.first;
    FInode = Identity.second;
    FRegular = Regular;
    FWritable = Create;
    FSize = Create || !Regular ? 0 : static_cast<std::int64_t>(Info.st_size);
}

TFileStream::TFileStream(TTakeHandle, std::intptr_t Handle, const std::string &FileName) : FFileName(FileName) {
    const int Fd = static_cast<int>(Handle);
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        const int Error = errno;
        ::close(Fd);
        RaiseOpenError(true, FileName, std::strerror(Error != 0 ? Error : EINVAL));
    }
    const TFileIdentity Identity{static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
    {
        THeldFiles &Files = HeldFiles();
        std::lock_guard<std::mutex> Guard(Files.Lock);
        Files.Held.insert(Identity);
    }
    FHandle = Fd;
    FDevice = Identity.first;
    FInode = Identity.second;
    FRegular = true;
    FWritable = true;
    FSize = static_cast<std::int64_t>(Info.st_size);
}

TFileStream::~TFileStream() {
    if (FHandle < 0) return;
    StopTransfers();
    ::close(FHandle);
    Release();
}

int TFileStream::StopTransfers() noexcept {
    const int Error = FWriteBehind ? FWriteBehind->Drain() : 0;
    FWriteBehind.reset();
    FReadAhead.reset();
    return Error;
}

void TFileStream::RaiseWriteError() {
    if (FWriteError == 0) TStream::RaiseWriteError();
    throw EWriteError(std::string_view(std::string("Stream write error. ") + std::strerror(FWriteError)));
}

void TFileStream::Flush() {
    if (!FWriteBehind) return;
    if (const int Error = FWriteBehind->Drain(); Error != 0) {
        FWriteError = Error;
        RaiseWriteError();
    }
}

void TFileStream::Close() {
    if (FHandle < 0) return;
    const int WriteError = StopTransfers();
    const int Result = ::close(FHandle);
    const int Error = errno;
    FHandle = -1;
    Release();
    if (WriteError != 0) FWriteError = WriteError;
    // EINTR still closes the descriptor on Linux, and the data went to the kernel; only real errors count.
    else if (Result != 0 && Error != EINTR) FWriteError = Error;
    else return;
    RaiseWriteError();
}

void TFileStream::Release() noexcept {
    THeldFiles &Files = HeldFiles();
    std::lock_guard<std::mutex> Guard(Files.Lock);
    Files.Held.erase({FDevice, FInode});
}

std::int64_t TFileStream::Read(void *Buffer, std::int64_t Count) {
    if (Count <= 0 || FHandle < 0) return 0;
    if (FRegular) {
        // What was written must be in the file before it is read back.
        if (FWriteBehind && FWriteBehind->Drain() != 0) return 0;
        if (!FReadAhead) {
            const int Fd = FHandle;
            FReadAhead = std::make_unique<detail::TReadAhead>(
                [Fd](std::uint8_t *Data, std::size_t Length, std::int64_t Offset) {
                    return ReadAt(Fd, Data, Length, Offset);
                });
        }
        const std::int64_t Got =
            FReadAhead->Read(Buffer, static_cast<std::size_t>(std::min(Count, MaxTransfer)), FPosition);
        if (Got <= 0) return 0;
        FPosition += Got;
        return Got;
    }
    for (;;) {
        const ssize_t Got = ::read(FHandle, Buffer, static_cast<std::size_t>(std::min(Count, MaxTransfer)));
        if (Got >= 0) return Got;
        if (errno != EINTR) return 0;
    }
}

std::int64_t TFileStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0 || FHandle < 0 || !FWritable) return 0;
    if (FRegular) {
        if (FReadAhead) FReadAhead->Reset();
        if (!FWriteBehind) {
            const int Fd = FHandle;
            FWriteBehind = std::make_unique<detail::TWriteBehind>(
                [Fd](const std::uint8_t *Data, std::size_t Length, std::int64_t Offset) {
                    const int Error = WriteAt(Fd, Data, Length, Offset);
                    // Writeback starts as each block lands, so that a sync at the end waits little.
                    if (Error == 0)
                        ::sync_file_range(Fd, Offset, static_cast<off_t>(Length), SYNC_FILE_RANGE_WRITE);
                    return Error;
                });
        }
        const std::int64_t N = std::min(Count, MaxTransfer);
        const int Error = FWriteBehind->Write(Buffer, static_cast<std::size_t>(N), FPosition);
        if (Error != 0) {
            FWriteError = Error;
            return 0;
        }
        FPosition += N;
        FSize = std::max(FSize, FPosition);
        return N;
    }
    for (;;) {
        const ssize_t Put = ::write(FHandle, Buffer, static_cast<std::size_t>(std::min(Count, MaxTransfer)));
        if (Put > 0) return Put;
        if (Put == 0 || errno != EINTR) {
            FWriteError = Put == 0 ? ENOSPC : errno;
            return 0;
        }
    }
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    if (FRegular) {
        // Every transfer names its offset, so moving is bookkeeping; the system is not asked.
        const std::int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                                  : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                     : FSize;
        if (Offset > 0 ? Base > INT64_MAX - Offset : Base + Offset < 0)
            throw EStreamError(std::string_view(std::string("Stream seek error. ") + std::strerror(EINVAL)));
        FPosition = Base + Offset;
        return FPosition;
    }
    const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    const off_t Result = ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
    if (Result < 0) throw EStreamError(std::string_view(std::string("Stream seek error. ") + std::strerror(errno)));
    return Result;
}

std::int64_t TFileStream::Size() {
    if (FRegular) return FSize;
    struct stat Info {};
    if (::fstat(FHandle, &Info) != 0) throw EStreamError(std::string_view(std::strerror(errno)));
    return Info.st_size;
}

void TFileStream::SetSize(std::int64_t Value) {
    if (Value < 0) throw EWriteError();
    // A device has no length to set: its writes go wherever the device takes them.
    if (!FRegular) return;
    // Pending writes land first, so none of them lengthens the file again after the truncation; a
    // failed one is reported only after the file has its new size.
    const int WriteError = FWriteBehind ? FWriteBehind->Drain() : 0;
    if (FReadAhead) FReadAhead->Reset();
    if (Value > FSize) {
        if (const int Error = ReserveSpace(FHandle, FSize, Value - FSize); Error != 0) {
            FWriteError = Error;
            RaiseWriteError();
        }
    }
    if (::ftruncate(FHandle, static_cast<off_t>(Value)) != 0) {
        FWriteError = errno;
        RaiseWriteError();
    }
    FSize = Value;
    if (WriteError != 0) {
        FWriteError = WriteError;
        RaiseWriteError();
    }
}

std::int64_t GetFileSize(const std::string &FileName) {
    struct stat Info {};
    return ::stat(FileName.c_str(), &Info) == 0 ? static_cast<std::int64_t>(Info.st_size) : -1;
}

std::int64_t GetFileSize(const UnicodeString &FileName) { return GetFileSize(UnicodeToUtf8(FileName)); }

} // namespace velmora
