#include "SafeOutput.h"

#include "Cancel.h"
#include "CliError.h"
#include "FdStream.h"
#include "FileOutput.h"
#include "SafeOutputSystem.h"
#include "posix/ProtectedLinks.h"

#include "platform/Exceptions.h"
#include "platform/SaveFile.h"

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
    if ((Folder.st_mode & S_ISVTX) == 0 || (Folder.st_mode & S_IWOTH) == 0)
        return true;
    return Folder.st_uid == Link.st_uid;
}

namespace {

std::string Quoted(const std::string &Name) {
    return "\"" + Name + "\"";
}

TFileIdentity IdentityOf(const struct stat &Info) {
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
        const std::string Next(Target.data(), static_cast<std::size_t>(Length));
        const std::string Resolved = Next.front() == '/' ? Next : Folder + "/" + Next;
        struct stat Probe {};
        if (::lstat(Resolved.c_str(), &Probe) != 0)
            return Path; // dangling
        Path = Resolved;
    }
    throw ECliError(ExitFileError, WithSystemError("Cannot use OUTPUT " + Quoted(OutputName), ELOOP));
}

class TFileOutput final : public TFileOutputBase {
public:
    TFileOutput(const std::string &OutputName, const std::optional<TFileIdentity> &Input, bool Force);
    ~TFileOutput() override;

    void Prepare(std::int64_t ExpectedBytes) override;
    void Commit(std::int64_t ExpectedBytes) override;

private:
    std::string FTarget;
    std::unique_ptr<TSaveFile> FSave;
};

TFileOutput::TFileOutput(const std::string &OutputName, const std::optional<TFileIdentity> &Input, bool Force)
    : TFileOutputBase(OutputName, Input, Force) {
    if (OutputName.back() == '/')
        throw ECliError(ExitFileError, FLabel + " names a folder, not a file.");

    struct stat Link {};
    bool Present = false;
    if (::lstat(OutputName.c_str(), &Link) == 0) {
        Present = true;
        FTarget = S_ISLNK(Link.st_mode) ? FollowLinks(OutputName) : OutputName;
    } else if (errno == ENOENT) {
        FTarget = OutputName;
    } else {
        throw ECliError(ExitFileError, WithSystemError("Cannot use " + FLabel, errno));
    }

    struct stat Target {};
    if (Present && ::stat(FTarget.c_str(), &Target) == 0)
        CheckExisting(IdentityOf(Target), S_ISDIR(Target.st_mode), S_ISREG(Target.st_mode));
    if (Present && !Force)
        Exists();

    FSave = std::make_unique<TSaveFile>(FTarget);
    if (const int Error = FSave->OpenFolder())
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot write to the folder " + Quoted(FSave->Folder()), Error));
}

TFileOutput::~TFileOutput() {
    // The stream's descriptor first; the temporary then goes with the last one, or by its name.
    FResult.Reset();
    FSave.reset();
}

void TFileOutput::Prepare(std::int64_t ExpectedBytes) {
    int Error = FSave->Create(true);
    // Where the file system can't make a file without a name, the hidden name is removed on every way
    // out the program sees, SIGQUIT included.
    if (Error == 0 && FSave->Named())
        CancelOnQuitToo();
    const int Fd = Error == 0 ? static_cast<int>(FSave->Duplicate(Error)) : -1;
    if (Error != 0)
        throw ECliError(
            ExitFileError,
            WithSystemError("Cannot create a temporary file in " + Quoted(FSave->Folder()), Error));
    // A disk too full or a file size limit too low shows now, before the password and any work.
    FResult.Start(std::make_unique<TFdStream>(Fd), ExpectedBytes, "Cannot write " + FLabel);
}

void TFileOutput::Commit(std::int64_t ExpectedBytes) {
    const std::string Cannot = "Cannot write " + FLabel;
    FResult.Finish(ExpectedBytes, Cannot);
    try {
        FResult.File().Close(); // some file systems report a failed write only here
    } catch (const EWriteError &) {
        throw ECliError(ExitFileError, WithSystemError(Cannot, LastError()));
    }
    // The data reaches the disk before the name does, so no name ever leads to a file not yet there.
    if (const int Error = FSave->Sync())
        throw ECliError(ExitFileError, WithSystemError(Cannot, Error));
    // Flushing a large file can take a while; Ctrl-C during it still keeps the old OUTPUT.
    if (CancelRequested())
        throw ECancelled();

    // The file may have changed since the checks; replacing INPUT is still refused.
    struct stat Target {};
    if (FForce && FInput && ::stat(FTarget.c_str(), &Target) == 0 && IdentityOf(Target) == *FInput)
        throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
    // Without --force a file that appeared meanwhile is not replaced either: the name is taken exclusively.
    const int Error = FSave->Publish(FForce);
    if (!FForce && TSaveFile::IsExistsError(Error))
        Exists();
    if (Error != 0)
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot rename the temporary file to " + Quoted(FOutputName), Error));
    FResult.Reset();
    if (const int FolderError = FSave->SyncFolder())
        throw ECliError(ExitFileError, WithSystemError(Cannot, FolderError));
}

} // namespace

std::unique_ptr<TOutput> OpenFileOutput(const std::string &Name, const std::optional<TFileIdentity> &Input,
                                        bool Force) {
    return std::make_unique<TFileOutput>(Name, Input, Force);
}

int InspectStandardOutput(TStandardOutputState &State) noexcept {
    struct stat Info {};
    if (::fstat(STDOUT_FILENO, &Info) != 0)
        return errno;
    State.Terminal = ::isatty(STDOUT_FILENO) == 1;
    if (S_ISREG(Info.st_mode))
        State.Identity = IdentityOf(Info);
    return 0;
}

std::int64_t CopyInSystem(const TFdStream &From, std::int64_t Offset, std::int64_t Count,
                          int &Error) noexcept {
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
