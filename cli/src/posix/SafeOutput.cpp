/*
 * Examines where output is to go, a named file or standard output, and offers a kernel copy to
 * standard output. For a name, InspectOutputName resolves symbolic links one at a time, asking
 * MayFollowLink at each, and then records the kind and identity of the file found. Identities are
 * pairs of device and inode, so two different names for one file compare equal. The functions that
 * report through an error code leave it to the caller to throw.
 */
#include "SafeOutput.h"

#include "CliError.h"
#include "FdStream.h"
#include "FileOutput.h"
#include "SafeOutputSystem.h"
#include "posix/ProtectedLinks.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::cli {

bool MayFollowLink(const struct stat &Folder, const struct stat &Link, uid_t Follower) noexcept {
    if (Link.st_uid == Follower)
        return true;
    // The restriction needs both bits: mode 1777 goes on to the owner test, while 0777 and 1755
    // permit the link here.
    if ((Folder.st_mode & S_ISVTX) == 0 || (Folder.st_mode & S_IWOTH) == 0)
        return true;
    return Folder.st_uid == Link.st_uid;
}

namespace {

std::string Quoted(const std::string &Name) {
    return "\"" + Name + "\"";
}

TFileIdentity IdentityFrom(const struct stat &Info) {
    return {static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
}

std::string FolderOf(const std::string &Path) {
    std::string Folder = std::filesystem::path(Path).parent_path().string();
    return Folder.empty() ? "." : Folder; // a bare name lives in the current folder
}

// Where OUTPUT leads, link by link, each link followed only as the kernel would for this user; a
// dangling link stays itself, to be replaced as a name.
std::string FollowLinks(const std::string &OutputName) {
    std::string Path = OutputName;
    // Bounds the walk, so a ring of links ends in ELOOP after 40 hops.
    for (int Hop = 0; Hop < 40; ++Hop) {
        struct stat Link {};
        // Reached on each hop: the first thing that is no link, or can't be examined, is the
        // answer.
        if (::lstat(Path.c_str(), &Link) != 0 || !S_ISLNK(Link.st_mode))
            return Path;
        const std::string Folder = FolderOf(Path);
        struct stat FolderInfo {};
        if (::stat(Folder.c_str(), &FolderInfo) != 0)
            return Path;
        if (!MayFollowLink(FolderInfo, Link, ::geteuid()))
            throw ECliError(ExitFileError, "OUTPUT " + Quoted(OutputName) +
                                               " is a symbolic link of another user's in a folder everybody "
                                               "may write to; it is not followed. Name the file itself.");
        std::vector<char> Target(PATH_MAX + 1);
        const ssize_t Length = ::readlink(Path.c_str(), Target.data(), PATH_MAX);
        if (Length < 0)
            return Path;
        const std::string Next(Target.data(), static_cast<std::size_t>(Length));
        // A relative target is resolved against the folder of the link, not the current one:
        // "out/x" pointing to "y" gives "out/y".
        const std::string Resolved = Next.front() == '/' ? Next : Folder + "/" + Next;
        struct stat Probe {};
        if (::lstat(Resolved.c_str(), &Probe) != 0)
            return Path; // dangling
        Path = Resolved;
    }
    throw ECliError(ExitFileError, WithSystemError("Cannot use OUTPUT " + Quoted(OutputName), ELOOP));
}

} // namespace

// Needs a non-empty Name, as back() has no meaning on an empty one.
bool NamesFolder(const std::string &Name) noexcept {
    return Name.back() == '/';
}

TOutputName InspectOutputName(const std::string &OutputName, const std::string &Label) {
    TOutputName Result;
    struct stat Link {};
    // lstat looks at the name itself, so a dangling link still counts as present.
    if (::lstat(OutputName.c_str(), &Link) == 0) {
        Result.Present = true;
        Result.Target = S_ISLNK(Link.st_mode) ? FollowLinks(OutputName) : OutputName;
    } else if (errno == ENOENT) {
        Result.Target = OutputName;
        return Result;
    } else {
        throw ECliError(ExitFileError, WithSystemError("Cannot use " + Label, errno));
    }
    // A dangling link leads nowhere to look at; it is replaced as a name.
    struct stat Target {};
    // When stat fails, as on a dangling link, File stays empty while Present is true.
    if (::stat(Result.Target.c_str(), &Target) == 0)
        Result.File = TOutputFile{S_ISDIR(Target.st_mode), S_ISREG(Target.st_mode), IdentityFrom(Target)};
    return Result;
}

std::optional<TFileIdentity> IdentityOf(const std::string &Target) {
    struct stat Info {};
    if (::stat(Target.c_str(), &Info) != 0)
        return std::nullopt;
    return IdentityFrom(Info);
}

// Release gives up the handle's ownership, so the caller must close the descriptor. Nothing can
// fail here, and the error parameter is left alone.
int DescriptorOf(native::TFileHandle &Handle, int &) noexcept {
    return static_cast<int>(Handle.Release());
}

int InspectStandardOutput(TStandardOutputState &State) noexcept {
    struct stat Info {};
    if (::fstat(STDOUT_FILENO, &Info) != 0)
        return errno;
    State.Terminal = ::isatty(STDOUT_FILENO) == 1;
    // Only a regular file gets an identity; for a terminal or pipe State.Identity is not set.
    if (S_ISREG(Info.st_mode))
        State.Identity = IdentityFrom(Info);
    return 0;
}

// Returns the bytes moved, which may be fewer than Count, -1 when sendfile can't serve these
// descriptors, or 0 with the reason in Error.
std::int64_t CopyInSystem(const TFdStream &From, std::int64_t Offset, std::int64_t Count,
                          int &Error) noexcept {
    // The offset is passed by address, so reading doesn't move the file position of From.
    off_t At = Offset;
    const ssize_t Put = ::sendfile(STDOUT_FILENO, From.Handle(), &At, static_cast<std::size_t>(Count));
    if (Put > 0)
        return Put;
    if (Put < 0 && (errno == EINVAL || errno == ENOSYS))
        return -1;
    Error = Put == 0 ? ENOSPC : errno;
    return 0;
}

bool MayRetryWrite(int Error) noexcept {
    return Error == EINTR || Error == EAGAIN;
}

} // namespace velmora::cli
