/*
 * Works out which file an output name really stands for and copies bytes between handles inside
 * the kernel. InspectOutputName looks at the name itself first, follows it through FollowLinks if
 * it is a symbolic link, and then queries the file it arrives at. A name that doesn't exist is a
 * valid result, while a link that may not be followed ends in an exception.
 */
#include "Output.h"

#include "CliError.h"
#include "posix/ProtectedLinks.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <vector>

#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::cli {

namespace {

std::string Quoted(const std::string &Name) {
    return "\"" + Name + "\"";
}

std::string FolderOf(const std::string &Path) {
    std::string Folder = std::filesystem::path(Path).parent_path().string();
    return Folder.empty() ? "." : Folder; // a bare name lives in the current folder
}

// Where OUTPUT leads, link by link, each link followed only as the kernel would for this user; a
// dangling link stays itself, to be replaced as a name.
std::string FollowLinks(const std::string &OutputName) {
    std::string Path = OutputName;
    // Links that form a ring would never end; after 40 hops the name is refused with ELOOP.
    for (int Hop = 0; Hop < 40; ++Hop) {
        struct stat Link {};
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
        // readlink adds no terminating zero, so the length has to come from its result.
        const std::string Next(Target.data(), static_cast<std::size_t>(Length));
        // A relative target counts from the link's own folder: "a/b" pointing to "c" gives "a/c".
        const std::string Resolved = Next.front() == '/' ? Next : Folder + "/" + Next;
        struct stat Probe {};
        if (::lstat(Resolved.c_str(), &Probe) != 0)
            return Path; // dangling
        Path = Resolved;
    }
    throw ECliError(ExitFileError, WithSystemError("Cannot use OUTPUT " + Quoted(OutputName), ELOOP));
}

} // namespace

// Name must not be empty, since back() needs a last character.
bool NamesFolder(const std::string &Name) noexcept {
    return Name.back() == '/';
}

TOutputName InspectOutputName(const std::string &OutputName, const std::string &Label) {
    TOutputName Result;
    struct stat Link {};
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
    native::TFileInfo Target;
    // Present with no File marks a name that exists but whose target could not be queried, such as
    // a dangling link.
    if (native::QueryName(Result.Target, Target) == 0)
        Result.File = Target;
    return Result;
}

std::int64_t CopyInSystem(native::THandle From, native::THandle To, std::int64_t Offset, std::int64_t Count,
                          int &Error) noexcept {
    // sendfile advances this copy, so the position of From doesn't move.
    off_t At = Offset;
    const ssize_t Put =
        ::sendfile(static_cast<int>(To), static_cast<int>(From), &At, static_cast<std::size_t>(Count));
    if (Put > 0)
        return Put;
    // -1 tells the caller that this pair of handles can't be served this way, and Error stays
    // unset. A result of 0 comes with a code in Error.
    if (Put < 0 && (errno == EINVAL || errno == ENOSYS))
        return -1;
    Error = Put == 0 ? ENOSPC : errno;
    return 0;
}

} // namespace velmora::cli
