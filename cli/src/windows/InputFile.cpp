#include "InputFile.h"

#include "CliError.h"
#include "SystemError.h"

#include <windows.h>

namespace velmora::cli {

TInput OpenInput(const std::string &Name) {
    auto Stream = std::make_unique<TFileStream>(Name, fmOpenRead);
    const HANDLE File = reinterpret_cast<HANDLE>(Stream->Handle());
    // A device (NUL, CON, a pipe) has no size to work from; folders never open as files.
    if (::GetFileType(File) != FILE_TYPE_DISK)
        throw ECliError(ExitFileError, "INPUT \"" + Name + "\" is not a regular file.");
    BY_HANDLE_FILE_INFORMATION Info{};
    if (!::GetFileInformationByHandle(File, &Info))
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot use INPUT \"" + Name + "\"", ErrnoOf(::GetLastError())));
    if (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw ECliError(ExitFileError, "INPUT \"" + Name + "\" is not a regular file.");
    TInput Input;
    // Volume and file index name a file whatever name or hard link it was opened by.
    Input.Identity = {Info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow};
    Input.Stream = std::move(Stream);
    return Input;
}

} // namespace velmora::cli
