#include "SafeOutput.h"

#include "Cancel.h"
#include "CliError.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::cli {

namespace {

std::string Quoted(const std::string &Name) {
    return "\"" + Name + "\"";
}

// The file a symbolic link leads to; a dangling link stays itself, to be replaced as a name.
std::string FollowLinks(const std::string &Name) {
    std::unique_ptr<char, decltype(&std::free)> Resolved(::realpath(Name.c_str(), nullptr), &std::free);
    return Resolved ? std::string(Resolved.get()) : Name;
}

TFileIdentity IdentityOf(const struct stat &Info) {
    return {static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
}

bool Exists(const std::string &Name) {
    struct stat Info {};
    return ::lstat(Name.c_str(), &Info) == 0;
}

void SyncFolder(const std::string &Folder) {
    const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        return;
    ::fsync(Fd); // best effort: the new name is in place either way
    ::close(Fd);
}

} // namespace

TSafeOutput::TSafeOutput(const std::string &OutputName, const TFileIdentity &Input, bool Force)
    : FOutputName(OutputName), FInput(Input), FForce(Force) {
    if (OutputName.back() == '/')
        throw ECliError(ExitFileError, "OUTPUT " + Quoted(OutputName) + " names a folder, not a file.");

    struct stat Link {};
    bool Present = false;
    if (::lstat(OutputName.c_str(), &Link) == 0) {
        Present = true;
        FTarget = S_ISLNK(Link.st_mode) ? FollowLinks(OutputName) : OutputName;
    } else if (errno == ENOENT) {
        FTarget = OutputName;
    } else {
        throw ECliError(ExitFileError, WithSystemError("Cannot use OUTPUT " + Quoted(OutputName), errno));
    }

    struct stat Target {};
    if (Present && ::stat(FTarget.c_str(), &Target) == 0) {
        if (IdentityOf(Target) == FInput)
            throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
        if (S_ISDIR(Target.st_mode))
            throw ECliError(ExitFileError, "OUTPUT " + Quoted(OutputName) + " is a folder, not a file.");
        if (!S_ISREG(Target.st_mode))
            throw ECliError(ExitFileError, "OUTPUT " + Quoted(OutputName) + " is not a regular file.");
    }
    if (Present && !Force)
        throw ECliError(ExitUsage,
                        "OUTPUT " + Quoted(OutputName) + " already exists. Use --force to replace it.");

    FFolder = std::filesystem::path(FTarget).parent_path().string();
    if (FFolder.empty())
        FFolder.push_back('.'); // a bare name lives in the current folder
    struct stat Folder {};
    if (::stat(FFolder.c_str(), &Folder) != 0)
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot write to the folder " + Quoted(FFolder), errno));
    if (!S_ISDIR(Folder.st_mode))
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot write to the folder " + Quoted(FFolder), ENOTDIR));
    if (::faccessat(AT_FDCWD, FFolder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot write to the folder " + Quoted(FFolder), errno));
}

TSafeOutput::~TSafeOutput() {
    FWriter.reset();
    FStream.reset();
    if (!FTemporary.empty())
        ::unlink(FTemporary.c_str());
}

TStream &TSafeOutput::Create() {
    // A hidden name beside OUTPUT, so the final rename stays within one file system.
    std::string Base = std::filesystem::path(FTarget).filename().string();
    if (Base.size() > 100)
        Base.resize(100);
    std::string Template = FFolder + "/." + Base + ".velmora-XXXXXX";
    std::vector<char> Name(Template.begin(), Template.end());
    Name.push_back('\0');
    // mkostemp creates the file with O_EXCL and mode 0600.
    const int Fd = ::mkostemp(Name.data(), O_CLOEXEC);
    if (Fd < 0)
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot create a temporary file in " + Quoted(FFolder), errno));
    FTemporary = Name.data();
    FStream = std::make_unique<TFdStream>(Fd);
    FWriter = std::make_unique<TWriteBehindStream>(*FStream);
    return *FWriter;
}

int TSafeOutput::LastError() const {
    const int Writer = FWriter ? FWriter->LastError() : 0;
    return Writer != 0 ? Writer : FStream ? FStream->LastError() : 0;
}

void TSafeOutput::Commit(std::int64_t ExpectedBytes) {
    const bool Replacing = FForce && Exists(FTarget);
    try {
        FWriter->Flush();
    } catch (const EWriteError &) {
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot write OUTPUT " + Quoted(FOutputName), LastError()));
    }
    // Every byte of the result must have reached the file, whatever path led here.
    if (FWriter->BytesWritten() != ExpectedBytes)
        throw ECliError(ExitInternal, "The output was not written completely.");
    FWriter.reset();
    try {
        if (Replacing)
            FStream->Sync();
        FStream->Close();
    } catch (const EWriteError &) {
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot write OUTPUT " + Quoted(FOutputName), LastError()));
    }
    // Flushing a large file can take a while; Ctrl-C during it still keeps the old OUTPUT.
    if (CancelRequested())
        throw ECancelled();

    if (FForce) {
        // The file may have changed since the checks; renaming onto INPUT is still refused.
        struct stat Target {};
        if (::stat(FTarget.c_str(), &Target) == 0 && IdentityOf(Target) == FInput)
            throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
        if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0)
            throw ECliError(
                ExitFileError,
                WithSystemError("Cannot rename the temporary file to " + Quoted(FOutputName), errno));
    } else {
        // Without --force a file that appeared meanwhile is not replaced either.
        if (::renameat2(AT_FDCWD, FTemporary.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                throw ECliError(ExitUsage, "OUTPUT " + Quoted(FOutputName) +
                                               " already exists. Use --force to replace it.");
            if (errno != EINVAL && errno != ENOSYS)
                throw ECliError(
                    ExitFileError,
                    WithSystemError("Cannot rename the temporary file to " + Quoted(FOutputName), errno));
            // File systems without that rename: a hard link is just as exclusive.
            if (::link(FTemporary.c_str(), FTarget.c_str()) != 0) {
                if (errno == EEXIST)
                    throw ECliError(ExitUsage, "OUTPUT " + Quoted(FOutputName) +
                                                   " already exists. Use --force to replace it.");
                throw ECliError(
                    ExitFileError,
                    WithSystemError("Cannot rename the temporary file to " + Quoted(FOutputName), errno));
            }
            ::unlink(FTemporary.c_str());
        }
    }
    FTemporary.clear();
    if (Replacing)
        SyncFolder(FFolder);
}

} // namespace velmora::cli
