#include "InputFile.h"

#include "CliError.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace velmora::cli {

// Checked by name first: opening a FIFO would block.
TInput OpenInput(const std::string &Name) {
    struct stat Info {};
    if (::stat(Name.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode))
        throw ECliError(ExitFileError, "INPUT \"" + Name + "\" is not a regular file.");
    auto Stream = std::make_unique<TFileStream>(Name, fmOpenRead);
    if (::fstat(Stream->Handle(), &Info) != 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot use INPUT \"" + Name + "\"", errno));
    if (!S_ISREG(Info.st_mode))
        throw ECliError(ExitFileError, "INPUT \"" + Name + "\" is not a regular file.");
    // Read once from start to end: a larger read-ahead window helps on disks.
    ::posix_fadvise(Stream->Handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    TInput Input;
    Input.Identity = {static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
    Input.Stream = std::move(Stream);
    return Input;
}

} // namespace velmora::cli
