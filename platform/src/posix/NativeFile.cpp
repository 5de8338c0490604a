// The file calls on POSIX (Linux): descriptors, positional transfers, an advisory lock.

#include "platform/NativeFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velmora::native {

namespace {

int Fd(THandle File) noexcept {
    return static_cast<int>(File);
}

// Bounds one system call; a longer request comes back short, so callers continue from the count
// returned.
std::size_t Capped(std::size_t Length) noexcept {
    return std::min(Length, static_cast<std::size_t>(MaxTransfer));
}

// Device and inode together identify the file, so two hard links to it compare equal. The time
// becomes one number: 5 s and 20 ns give 5000000020.
void Describe(const struct stat &Status, TFileInfo &Info) noexcept {
    Info.Regular = S_ISREG(Status.st_mode);
    Info.Folder = S_ISDIR(Status.st_mode);
    Info.Identified = true;
    Info.Device = static_cast<std::uint64_t>(Status.st_dev);
    Info.Index = static_cast<std::uint64_t>(Status.st_ino);
    Info.Size = static_cast<std::int64_t>(Status.st_size);
    Info.ModifiedNs = static_cast<std::int64_t>(Status.st_mtim.tv_sec) * 1000000000 + Status.st_mtim.tv_nsec;
}

// Whether the disk has room for Growth bytes more, where the file system can't reserve them: 0 or
// ENOSPC. posix_fallocate would instead write the whole file there once.
int CheckRoom(int File, std::int64_t Growth) noexcept {
    struct statvfs Disk {};
    // A failed query counts as room enough, since this is only an estimate.
    if (::fstatvfs(File, &Disk) != 0)
        return 0;
    // The superuser may also use the blocks reserved for it.
    const auto Blocks = ::geteuid() == 0 ? Disk.f_bfree : Disk.f_bavail;
    // Dividing avoids an overflowing product, and >= makes up for the rounding down. With
    // 4096-byte blocks, 8191 bytes give 1 and so need at least 2 free blocks.
    return static_cast<unsigned long long>(Growth) / Disk.f_frsize >= Blocks ? ENOSPC : 0;
}

} // namespace

const int InvalidArgument = EINVAL;
const int NegativeSeek = EINVAL;
const int OutOfMemory = ENOMEM;
const int IoFailure = EIO;
const int IsAFolder = EISDIR;

// The code arrives only where SIGPIPE is ignored, blocked or handled; by default the signal ends
// the process first.
bool IsReaderGone(int Code) noexcept {
    return Code == EPIPE;
}

// Must not be repeated after EINTR: the number may already belong to a file another thread opened.
int CloseHandle(THandle Handle) noexcept {
    // EINTR still closes the descriptor on Linux, and the data went to the kernel; only real errors count.
    return ::close(Fd(Handle)) != 0 && errno != EINTR ? errno : 0;
}

// Existing contents are kept in either mode, as nothing truncates here. File is set before the
// checks, so it holds an open descriptor even when fstat fails or a folder is refused.
int Open(const std::string &FileName, TOpenMode Mode, TFileHandle &File) noexcept {
    const int Opened = Mode == TOpenMode::ReadWrite
                           ? ::open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)
                           : ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Opened < 0)
        return errno;
    File = TFileHandle(Opened);
    struct stat Info {};
    if (::fstat(Opened, &Info) != 0)
        return errno;
    // Opening a folder read-only succeeds on Linux, so it has to be turned away here.
    return S_ISDIR(Info.st_mode) ? EISDIR : 0;
}

int Open(const UnicodeString &FileName, TOpenMode Mode, TFileHandle &File) noexcept {
    try {
        return Open(UnicodeToUtf8(FileName), Mode, File);
    } catch (...) {
        // The conversion can throw, which must not leave a noexcept function.
        return ENOMEM;
    }
}

int Query(THandle File, TFileInfo &Info) noexcept {
    struct stat Status {};
    if (::fstat(Fd(File), &Status) != 0)
        return errno;
    Describe(Status, Info);
    return 0;
}

// Follows symbolic links, so a link whose target is gone gives ENOENT. Info is untouched on
// failure.
int QueryName(const std::string &FileName, TFileInfo &Info) noexcept {
    struct stat Status {};
    if (::stat(FileName.c_str(), &Status) != 0)
        return errno;
    Describe(Status, Info);
    return 0;
}

bool IsNotFound(int Code) noexcept {
    return Code == ENOENT;
}

// The lock belongs to this opening of the file: a second open is refused even within the same
// process, and duplicated descriptors share it. It returns at once rather than waiting.
bool LockExclusive(THandle File) noexcept {
    return ::flock(Fd(File), LOCK_EX | LOCK_NB) == 0;
}

// Leaves the descriptor's own position alone. 0 means end of file, and Error is set only when -1
// is returned.
std::int64_t ReadAt(THandle File, void *Data, std::size_t Length, std::int64_t Offset, int &Error) noexcept {
    for (;;) {
        const ssize_t Got = ::pread(Fd(File), Data, Capped(Length), static_cast<off_t>(Offset));
        if (Got >= 0)
            return Got;
        if (errno != EINTR) {
            Error = errno;
            return -1;
        }
    }
}

int WriteAt(THandle File, const void *Data, std::size_t Length, std::int64_t Offset) noexcept {
    const auto *Bytes = static_cast<const std::uint8_t *>(Data);
    // Continues after a short write: if 1000 of 4096 bytes at offset 100 land, the next call puts
    // 3096 at 1100. On an error, earlier parts stay written.
    while (Length > 0) {
        const ssize_t Put = ::pwrite(Fd(File), Bytes, Capped(Length), static_cast<off_t>(Offset));
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put < 0)
            return errno;
        // No progress would repeat forever, so it is reported as a full disk.
        if (Put == 0)
            return ENOSPC;
        Bytes += Put;
        Offset += Put;
        Length -= static_cast<std::size_t>(Put);
    }
    return 0;
}

// Only starts the writing and ignores failures; durability still needs Sync. A Length of 0 would
// mean everything from Offset to the end of the file.
void StartWriteback(THandle File, std::int64_t Offset, std::size_t Length) noexcept {
    ::sync_file_range(Fd(File), static_cast<off_t>(Offset), static_cast<off_t>(Length),
                      SYNC_FILE_RANGE_WRITE);
}

std::int64_t Read(THandle File, void *Data, std::size_t Length, int &Error) noexcept {
    for (;;) {
        const ssize_t Got = ::read(Fd(File), Data, Capped(Length));
        if (Got >= 0)
            return Got;
        if (errno != EINTR) {
            Error = errno;
            return -1;
        }
    }
}

// Retries only interrupted calls; a short count goes back to the caller, who sends the rest.
std::int64_t Write(THandle File, const void *Data, std::size_t Length, int &Error) noexcept {
    for (;;) {
        const std::int64_t Put = WriteOnce(File, Data, Length, Error);
        if (Put != 0)
            return Put;
    }
}

// Returns the bytes written, 0 when a signal interrupted before any were, or -1 with Error set.
// The 0 lets a caller act between attempts. Length must be above zero, since a zero count from the
// system is taken as a full disk.
std::int64_t WriteOnce(THandle File, const void *Data, std::size_t Length, int &Error) noexcept {
    const ssize_t Put = ::write(Fd(File), Data, Capped(Length));
    if (Put > 0)
        return Put;
    if (Put < 0 && errno == EINTR)
        return 0;
    Error = Put == 0 ? ENOSPC : errno;
    return -1;
}

// Moves the position that Read and Write use, not the one ReadAt and WriteAt are given. Position
// is unchanged on failure, as for a pipe.
int Seek(THandle File, std::int64_t Offset, TSeekOrigin Origin, std::int64_t &Position) noexcept {
    const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t Result = ::lseek(Fd(File), static_cast<off_t>(Offset), Whence);
    if (Result < 0)
        return errno;
    Position = Result;
    return 0;
}

int SizeOf(THandle File, std::int64_t &Size) noexcept {
    struct stat Info {};
    if (::fstat(Fd(File), &Info) != 0)
        return errno;
    Size = Info.st_size;
    return 0;
}

// The file's size stays as it was, so Truncate must still set it. Length must be above zero, or
// fallocate gives EINVAL.
int Reserve(THandle File, std::int64_t Offset, std::int64_t Length) noexcept {
    for (;;) {
        if (::fallocate(Fd(File), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(Offset),
                        static_cast<off_t>(Length)) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        // Some file systems (network ones) can't; setting the size must still work there.
        return errno == EOPNOTSUPP || errno == ENOSYS ? CheckRoom(Fd(File), Length) : errno;
    }
}

int Truncate(THandle File, std::int64_t Size) noexcept {
    return ::ftruncate(Fd(File), static_cast<off_t>(Size)) == 0 ? 0 : errno;
}

// Covers the file's data and size, not its name in the folder.
int Sync(THandle File) noexcept {
    return ::fsync(Fd(File)) == 0 ? 0 : errno;
}

std::string ErrorText(int Code) {
    return std::strerror(Code);
}

std::string SharingViolationText() {
    // Windows's words, as Linux has no share modes to refuse with.
    return "The process cannot access the file because it is being used by another process";
}

// Works on the text alone, so the file need not exist and links are not followed: in /srv,
// "a/../b.txt" gives "/srv/b.txt".
std::string FullName(const std::string &FileName) {
    if (FileName.empty())
        return FileName;
    std::error_code Error;
    const std::filesystem::path Absolute = std::filesystem::absolute(FileName, Error);
    return Error ? FileName : Absolute.lexically_normal().string();
}

std::string TemporaryFolder() {
    const char *Folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; the folder is not checked to exist.
    return Folder && *Folder ? Folder : "/tmp";
}

std::thread StartThreadWithoutSignals(std::function<void()> Body) {
    sigset_t All, Previous;
    // A new thread inherits its creator's mask, so signals are blocked before it starts and the
    // caller's mask is restored afterwards, even when no thread could be made. The caller must
    // test joinable().
    sigfillset(&All);
    ::pthread_sigmask(SIG_SETMASK, &All, &Previous);
    std::thread Thread;
    try {
        Thread = std::thread(std::move(Body));
    } catch (const std::system_error &) {
        // No thread to be had: the caller does the work itself.
    }
    ::pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
    return Thread;
}

} // namespace velmora::native

namespace velmora {

// -1 tells a failed lookup from an empty file, which gives 0.
std::int64_t GetFileSize(const std::string &FileName) {
    struct stat Info {};
    return ::stat(FileName.c_str(), &Info) == 0 ? static_cast<std::int64_t>(Info.st_size) : -1;
}

std::int64_t GetFileSize(const UnicodeString &FileName) {
    return GetFileSize(UnicodeToUtf8(FileName));
}

} // namespace velmora
