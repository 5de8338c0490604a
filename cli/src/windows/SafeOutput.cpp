#include "SafeOutput.h"

#include "CliError.h"
#include "FdStream.h"
#include "FileOutput.h"
#include "SafeOutputSystem.h"

#include "platform/UnicodeString.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace velmora::cli {

namespace {

std::wstring Wide(const std::string &Utf8) {
    const UnicodeString Text = Utf8ToUnicode(Utf8);
    return std::wstring(Text.begin(), Text.end());
}

[[noreturn]] void Fail(TExitCode Code, const std::string &What, DWORD Error) {
    throw ECliError(Code, WithSystemError(What, static_cast<int>(Error)));
}

HANDLE HandleOf(int Fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(Fd));
}

TFileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION &Info) {
    return {Info.dwVolumeSerialNumber, (std::uint64_t{Info.nFileIndexHigh} << 32) | Info.nFileIndexLow};
}

// What a name is, without opening it for reading or writing: attribute access meets no share mode.
// None when the name is not there.
std::optional<TOutputFile> Inspect(const std::wstring &Name, const std::string &Label) {
    const native::TFileHandle Opened(reinterpret_cast<native::THandle>(::CreateFileW(
        Name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    const HANDLE File = reinterpret_cast<HANDLE>(Opened.Get());
    if (!Opened) {
        const DWORD Error = ::GetLastError();
        if (Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        Fail(ExitFileError, "Cannot use " + Label, Error);
    }
    BY_HANDLE_FILE_INFORMATION Info{};
    const bool Known = ::GetFileInformationByHandle(File, &Info) != 0;
    const DWORD Type = ::GetFileType(File);
    const DWORD Error = ::GetLastError();
    if (!Known)
        Fail(ExitFileError, "Cannot use " + Label, Error);
    const bool Folder = (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return TOutputFile{Folder, !Folder && Type == FILE_TYPE_DISK, IdentityFrom(Info)};
}

} // namespace

bool NamesFolder(const std::string &Name) noexcept {
    return Name.back() == '/' || Name.back() == '\\';
}

TOutputName InspectOutputName(const std::string &OutputName, const std::string &Label) {
    // No link is followed by hand: the system's own rules for reparse points apply.
    TOutputName Result;
    Result.Target = OutputName;
    Result.File = Inspect(Wide(OutputName), Label);
    Result.Present = Result.File.has_value();
    return Result;
}

std::optional<TFileIdentity> IdentityOf(const std::string &Target) {
    const std::optional<TOutputFile> File = Inspect(Wide(Target), "OUTPUT \"" + Target + "\"");
    if (!File)
        return std::nullopt;
    return File->Identity;
}

// The descriptor owns the handle once it has one.
int DescriptorOf(native::TFileHandle &Handle, int &Error) noexcept {
    const int Fd = ::_open_osfhandle(Handle.Get(), _O_BINARY);
    if (Fd < 0) {
        Error = ERROR_TOO_MANY_OPEN_FILES;
        return -1;
    }
    Handle.Release();
    return Fd;
}

// Standard output, always binary: the bytes go to its handle, past the C run-time's text mode.
int InspectStandardOutput(TStandardOutputState &State) noexcept {
    const HANDLE Out = HandleOf(1);
    if (Out == INVALID_HANDLE_VALUE || Out == nullptr)
        return ERROR_INVALID_HANDLE;
    ::_setmode(1, _O_BINARY);
    DWORD Mode = 0;
    State.Terminal = ::GetConsoleMode(Out, &Mode) != 0;
    BY_HANDLE_FILE_INFORMATION Info{};
    if (::GetFileType(Out) == FILE_TYPE_DISK && ::GetFileInformationByHandle(Out, &Info))
        State.Identity = IdentityFrom(Info);
    return 0;
}

// Windows moves a file's bytes to a socket only (TransmitFile), never to a pipe or another file.
std::int64_t CopyInSystem(const TFdStream &, std::int64_t, std::int64_t, int &) noexcept {
    return -1;
}

bool MayRetryWrite(int) noexcept {
    return false;
}

} // namespace velmora::cli
