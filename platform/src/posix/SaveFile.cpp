// The steps of a file written whole, on Linux: a file with no name (O_TMPFILE), linked under the name
// once complete, or where the file system can't, a hidden name renamed over it.

#include "platform/SaveFile.h"

#include "platform/NativeFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// Puts the unnamed file Fd into FolderFd as Name; EEXIST when Name exists. 0 or errno.
int LinkUnnamed(int Fd, int FolderFd, const std::string &Name) {
    const std::string Self = "/proc/self/fd/" + std::to_string(Fd);
    if (::linkat(AT_FDCWD, Self.c_str(), FolderFd, Name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return errno;
    // Without /proc: the direct form, which needs more privilege.
    return ::linkat(Fd, "", FolderFd, Name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

} // namespace

TSaveFile::TSaveFile(std::string FileName) : FFileName(std::move(FileName)) {
    const std::filesystem::path Path(FFileName);
    const std::filesystem::path Folder = Path.parent_path();
    FFolder =
        (Folder.empty() ? std::filesystem::path(".") : Folder).string(); // a bare name: the current folder
    FBase = Path.filename().string();
}

TSaveFile::~TSaveFile() {
    FStream.reset();
    RemoveTemporary();
    FHandle.Close(); // an unnamed file goes with its last descriptor
}

void TSaveFile::RemoveTemporary() noexcept {
    if (!FTemporary.empty() && FFolderHandle)
        ::unlinkat(static_cast<int>(FFolderHandle.Get()), FTemporary.c_str(), 0);
    FTemporary.clear();
}

int TSaveFile::Hold(bool &Present, bool &Regular) noexcept {
    Present = Regular = false;
    // Opened for writing as create mode would, so that a file this user may not write is refused as
    // before rather than replaced; O_NONBLOCK: a pipe with no reader yet must not stop the program.
    native::TFileHandle File(::open(FFileName.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!File)
        return errno == ENOENT ? 0 : errno;
    const int Fd = static_cast<int>(File.Get());
    struct stat Info {};
    int Error = ::fstat(Fd, &Info) != 0 ? errno : S_ISDIR(Info.st_mode) ? EISDIR : 0;
    // A held TFileStream has the file locked; so does this, until the name moves on.
    if (Error == 0 && S_ISREG(Info.st_mode) && ::flock(Fd, LOCK_EX | LOCK_NB) != 0)
        Error = EWOULDBLOCK;
    if (Error != 0)
        return Error;
    Present = true;
    Regular = S_ISREG(Info.st_mode);
    FHeld = std::move(File);
    // Through a symbolic link, the file it leads to is the one replaced, in its own folder.
    struct stat Link {};
    if (Regular && ::lstat(FFileName.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode)) {
        std::error_code Failed;
        const std::filesystem::path Target = std::filesystem::canonical(FFileName, Failed);
        if (!Failed) {
            FFileName = Target.string();
            FFolder = Target.parent_path().string();
            FBase = Target.filename().string();
        }
    }
    return 0;
}

int TSaveFile::OpenFolder() noexcept {
    FFolderHandle.Close();
    FFolderHandle = native::TFileHandle(::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!FFolderHandle)
        return errno;
    const int Fd = static_cast<int>(FFolderHandle.Get());
    return ::faccessat(Fd, ".", W_OK | X_OK, AT_EACCESS) != 0 ? errno : 0;
}

int TSaveFile::Create(bool OwnerOnly) noexcept {
    const int FolderFd = static_cast<int>(FFolderHandle.Get());
    // Owner only either way while it is written: permission bits can't be inherited here, so a file
    // that is not OwnerOnly gets its own from TakeMode at the commit.
    (void)OwnerOnly;
    const int Fd = ::openat(FolderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Fd >= 0) {
        FHandle = native::TFileHandle(Fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    // This file system can't: a hidden name beside the file, removed on every way out.
    return FindHiddenName([this, FolderFd](const std::string &Name) {
        const int Made = ::openat(FolderFd, Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Made < 0)
            return errno;
        FHandle = native::TFileHandle(Made);
        FTemporary = Name;
        return 0;
    });
}

std::intptr_t TSaveFile::Duplicate(int &Error) noexcept {
    const int Fd = ::fcntl(static_cast<int>(FHandle.Get()), F_DUPFD_CLOEXEC, 0);
    Error = Fd < 0 ? errno : 0;
    return Fd;
}

// The rights of the file Hold found; a new file keeps the owner-only ones it was made with.
int TSaveFile::TakeMode() noexcept {
    struct stat Info {};
    if (!FHeld || ::fstat(static_cast<int>(FHeld.Get()), &Info) != 0)
        return 0;
    return ::fchmod(static_cast<int>(FHandle.Get()), Info.st_mode & 07777) == 0 ? 0 : errno;
}

int TSaveFile::Sync() noexcept {
    return ::fsync(static_cast<int>(FHandle.Get())) == 0 ? 0 : errno;
}

int TSaveFile::Publish(bool Replace) noexcept {
    const int FolderFd = static_cast<int>(FFolderHandle.Get());
    const int Fd = static_cast<int>(FHandle.Get());
    int Error = 0;
    if (FTemporary.empty()) {
        if (!Replace) {
            // Linking is exclusive: a file that appeared meanwhile is not replaced.
            Error = LinkUnnamed(Fd, FolderFd, FBase);
        } else {
            // A hidden name of its own for the moment of the rename; linking to it is exclusive, so
            // a name somebody else took is just tried again with another.
            Error = FindHiddenName([this, Fd, FolderFd](const std::string &Name) {
                const int Linked = LinkUnnamed(Fd, FolderFd, Name);
                if (Linked == 0)
                    FTemporary = Name;
                return Linked;
            });
            if (Error == 0)
                Error = ::renameat(FolderFd, FTemporary.c_str(), FolderFd, FBase.c_str()) == 0 ? 0 : errno;
        }
    } else if (Replace) {
        Error = ::renameat(FolderFd, FTemporary.c_str(), FolderFd, FBase.c_str()) == 0 ? 0 : errno;
    } else if (::renameat2(FolderFd, FTemporary.c_str(), FolderFd, FBase.c_str(), RENAME_NOREPLACE) != 0) {
        Error = errno;
        if (Error == EINVAL || Error == ENOSYS) {
            // File systems without that rename: a hard link is just as exclusive; the temporary's own
            // name then goes in the destructor's clean-up.
            Error = ::linkat(FolderFd, FTemporary.c_str(), FolderFd, FBase.c_str(), 0) == 0 ? 0 : errno;
            if (Error == 0 && ::unlinkat(FolderFd, FTemporary.c_str(), 0) != 0)
                return 0;
        }
    }
    if (Error != 0)
        return Error;
    FTemporary.clear();
    FHeld.Close();
    return 0;
}

int TSaveFile::SyncFolder() noexcept {
    if (::fsync(static_cast<int>(FFolderHandle.Get())) == 0)
        return 0;
    // Some file systems can't sync a folder at all; their names are as durable as they get.
    return errno == EINVAL ? 0 : errno;
}

std::string TSaveFile::ErrorText(int Code) {
    // What Hold says of a file held by a TFileStream, in the words TFileStream's own refusal uses.
    if (Code == EWOULDBLOCK)
        return native::SharingViolationText();
    return std::strerror(Code);
}

bool TSaveFile::IsExistsError(int Code) noexcept {
    return Code == EEXIST;
}

bool TSaveFile::IsHeldError(int Code) noexcept {
    return Code == EWOULDBLOCK;
}

} // namespace velmora
