/*
 * Creates temporary files relative to an open folder descriptor, unnamed where the file system
 * allows it and otherwise under a random hidden name. OpenScratchFile tries the first way, falls
 * back to the second and removes the name at once, so the file lives only as long as its
 * descriptors.
 */
#include "posix/TemporaryFile.h"

#include "CliError.h"

#include <cerrno>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::cli {

int OpenUnnamedTemporary(int FolderFd) noexcept {
    return ::openat(FolderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

int OpenNamedTemporary(int FolderFd, const std::string &Base, std::string &Name) noexcept {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device Source;
    // Keeps the name short: 1 + 100 + 9 + 6 makes at most 116 bytes.
    const std::string Short = Base.size() > 100 ? Base.substr(0, 100) : Base;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        std::string Candidate = "." + Short + ".velmora-";
        for (int I = 0; I < 6; ++I)
            Candidate.push_back(Letters[Source() % (sizeof Letters - 1)]);
        const int Fd = ::openat(FolderFd, Candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Fd >= 0) {
            Name = Candidate;
            return Fd;
        }
        // Only a name already taken is worth another try.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

std::string TemporaryFolder() {
    const char *Folder = std::getenv("TMPDIR");
    return Folder && *Folder ? Folder : "/tmp";
}

int OpenScratchFile(const std::string &Purpose) {
    const std::string Folder = TemporaryFolder();
    const int FolderFd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int Fd = FolderFd < 0 ? -1 : OpenUnnamedTemporary(FolderFd);
    // These codes say that O_TMPFILE isn't supported; others, such as a full disk, are reported as
    // they are.
    if (FolderFd >= 0 && Fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string Name;
        Fd = OpenNamedTemporary(FolderFd, "scratch", Name);
        if (Fd >= 0)
            ::unlinkat(FolderFd, Name.c_str(), 0);
    }
    // Saved first, because close may change errno.
    const int Error = errno;
    if (FolderFd >= 0)
        ::close(FolderFd);
    if (Fd < 0)
        throw ECliError(
            ExitFileError,
            WithSystemError("Cannot create a temporary file in \"" + Folder + "\" for " + Purpose, Error));
    return Fd;
}

} // namespace velmora::cli
