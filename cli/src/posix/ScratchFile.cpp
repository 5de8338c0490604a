#include "ScratchFile.h"

#include "CliError.h"

#include "platform/SaveFile.h"

#include <cstdlib>

namespace velmora::cli {

std::string TemporaryFolder() {
    const char *Folder = std::getenv("TMPDIR");
    return Folder && *Folder ? Folder : "/tmp";
}

int OpenScratchFile(const std::string &Purpose) {
    const std::string Folder = TemporaryFolder();
    // A result that is never published: its file has no name, or loses it as this scope ends, and the
    // descriptor keeps it for as long as it is needed.
    TSaveFile Scratch(Folder + "/scratch");
    int Error = Scratch.OpenFolder();
    if (Error == 0)
        Error = Scratch.Create(true);
    const int Fd = Error == 0 ? static_cast<int>(Scratch.Duplicate(Error)) : -1;
    if (Error != 0)
        throw ECliError(
            ExitFileError,
            WithSystemError("Cannot create a temporary file in \"" + Folder + "\" for " + Purpose, Error));
    return Fd;
}

} // namespace velmora::cli
