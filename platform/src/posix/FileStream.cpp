// Files held without sharing. Linux has no share modes, so the process remembers the identity
// (device, inode) of every file a TFileStream holds, and an advisory lock tells other processes.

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

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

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

} // namespace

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

    const TFileIdentity Identity{static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
    THeldFiles &Files = HeldFiles();
    {
        std::lock_guard<std::mutex> Guard(Files.Lock);
        if (Files.Held.count(Identity) != 0 || ::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(Fd);
            RaiseOpenError(Create, FileName, SharingViolation);
        }
        Files.Held.insert(Identity);
    }

    if (Create && ::ftruncate(Fd, 0) != 0) {
        const int Error = errno;
        ::close(Fd);
        std::lock_guard<std::mutex> Guard(Files.Lock);
        Files.Held.erase(Identity);
        RaiseOpenError(Create, FileName, std::strerror(Error));
    }

    FHandle = Fd;
    FDevice = Identity.first;
    FInode = Identity.second;
}

TFileStream::~TFileStream() {
    if (FHandle < 0) return;
    ::close(FHandle);
    Release();
}

void TFileStream::Close() {
    if (FHandle < 0) return;
    const int Result = ::close(FHandle);
    const int Error = errno;
    FHandle = -1;
    Release();
    // EINTR still closes the descriptor on Linux, and the data went to the kernel; only real errors count.
    if (Result != 0 && Error != EINTR)
        throw EWriteError(std::string_view(std::string("Stream write error. ") + std::strerror(Error)));
}

void TFileStream::Release() noexcept {
    THeldFiles &Files = HeldFiles();
    std::lock_guard<std::mutex> Guard(Files.Lock);
    Files.Held.erase({FDevice, FInode});
}

std::int64_t TFileStream::Read(void *Buffer, std::int64_t Count) {
    if (Count <= 0) return 0;
    for (;;) {
        const ssize_t Got = ::read(FHandle, Buffer, static_cast<std::size_t>(std::min(Count, MaxTransfer)));
        if (Got >= 0) return Got;
        if (errno != EINTR) return 0;
    }
}

std::int64_t TFileStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0) return 0;
    for (;;) {
        const ssize_t Put = ::write(FHandle, Buffer, static_cast<std::size_t>(std::min(Count, MaxTransfer)));
        if (Put >= 0) return Put;
        if (errno != EINTR) return 0;
    }
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    const off_t Result = ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
    if (Result < 0) throw EStreamError(std::string_view(std::string("Stream seek error. ") + std::strerror(errno)));
    return Result;
}

std::int64_t TFileStream::Size() {
    struct stat Info {};
    if (::fstat(FHandle, &Info) != 0) throw EStreamError(std::string_view(std::strerror(errno)));
    return Info.st_size;
}

void TFileStream::SetSize(std::int64_t Value) {
    if (Value < 0 || ::ftruncate(FHandle, static_cast<off_t>(Value)) != 0) throw EWriteError();
}

std::int64_t GetFileSize(const std::string &FileName) {
    struct stat Info {};
    return ::stat(FileName.c_str(), &Info) == 0 ? static_cast<std::int64_t>(Info.st_size) : -1;
}

std::int64_t GetFileSize(const UnicodeString &FileName) { return GetFileSize(UnicodeToUtf8(FileName)); }

} // namespace velmora
