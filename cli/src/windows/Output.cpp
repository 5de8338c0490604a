#include "Output.h"

#include "CliError.h"

namespace velmora::cli {

bool NamesFolder(const std::string &Name) noexcept {
    return Name.back() == '/' || Name.back() == '\\';
}

// No link is followed by hand: the system's own rules for reparse points apply.
TOutputName InspectOutputName(const std::string &OutputName, const std::string &Label) {
    TOutputName Result;
    Result.Target = OutputName;
    native::TFileInfo File;
    if (const int Error = native::QueryName(OutputName, File); Error != 0) {
        if (native::IsNotFound(Error))
            return Result;
        throw ECliError(ExitFileError, WithSystemError("Cannot use " + Label, Error));
    }
    Result.Present = true;
    Result.File = File;
    return Result;
}

// Windows moves a file's bytes to a socket only (TransmitFile), never to a pipe or another file.
std::int64_t CopyInSystem(native::THandle, native::THandle, std::int64_t, std::int64_t, int &) noexcept {
    return -1;
}

} // namespace velmora::cli
