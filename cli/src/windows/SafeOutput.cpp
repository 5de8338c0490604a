#include "SafeOutput.h"

#include "Cancel.h"
#include "CliError.h"
#include "FdStream.h"
#include "FileOutput.h"
#include "SafeOutputSystem.h"

#include "platform/Exceptions.h"
#include "platform/SaveFile.h"
#include "platform/UnicodeString.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace velmora::cli {

namespace {

std::string Quoted(const std::string &Name) {
    return "\"" + Name + "\"";
}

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

TFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION &Info) {
    return {Info.dwVolumeSerialNumber, (std::uint64_t{Info.nFileIndexHigh} << 32) | Info.nFileIndexLow};
}

struct TNameInfo {
    bool Present = false;
    bool Folder = false;
    bool Regular = false;
    TFileIdentity Identity;
};

// What a name is, without opening it for reading or writing: attribute access meets no share mode.
TNameInfo Inspect(const std::wstring &Name, const std::string &Label) {
    TNameInfo Result;
    const native::TFileHandle Opened(reinterpret_cast<native::THandle>(::CreateFileW(
        Name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    const HANDLE File = reinterpret_cast<HANDLE>(Opened.Get());
    if (!Opened) {
        const DWORD Error = ::GetLastError();
        if (Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND)
            return Result;
        Fail(ExitFileError, "Cannot use " + Label, Error);
    }
    Result.Present = true;
    BY_HANDLE_FILE_INFORMATION Info{};
    const bool Known = ::GetFileInformationByHandle(File, &Info) != 0;
    const DWORD Type = ::GetFileType(File);
    const DWORD Error = ::GetLastError();
    if (!Known)
        Fail(ExitFileError, "Cannot use " + Label, Error);
    Result.Folder = (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Result.Regular = !Result.Folder && Type == FILE_TYPE_DISK;
    Result.Identity = IdentityOf(Info);
    return Result;
}

// OUTPUT as a file: the work goes into a hidden file beside it, marked for deletion so that the
// system removes it however the program ends, and only at the commit unmarked and moved into place.
class TFileOutput final : public TFileOutputBase {
public:
    TFileOutput(const std::string &OutputName, const std::optional<TFileIdentity> &Input, bool Force);
    ~TFileOutput() override;

    void Prepare(std::int64_t ExpectedBytes) override;
    void Commit(std::int64_t ExpectedBytes) override;

private:
    std::wstring FTarget;
    std::unique_ptr<TSaveFile> FSave;
};

TFileOutput::TFileOutput(const std::string &OutputName, const std::optional<TFileIdentity> &Input, bool Force)
    : TFileOutputBase(OutputName, Input, Force), FTarget(Wide(OutputName)) {
    if (OutputName.back() == '/' || OutputName.back() == '\\')
        throw ECliError(ExitFileError, FLabel + " names a folder, not a file.");

    const TNameInfo Target = Inspect(FTarget, FLabel);
    if (Target.Present) {
        CheckExisting(Target.Identity, Target.Folder, Target.Regular);
        if (!Force)
            Exists();
    }

    FSave = std::make_unique<TSaveFile>(OutputName);
    if (const int Error = FSave->OpenFolder())
        Fail(ExitFileError, "Cannot write to the folder " + Quoted(FSave->Folder()),
             static_cast<DWORD>(Error));
}

TFileOutput::~TFileOutput() {
    // The stream's handle first; the temporary then goes with the last one, or by its name.
    FResult.Reset();
    FSave.reset();
}

void TFileOutput::Prepare(std::int64_t ExpectedBytes) {
    const std::string Cannot = "Cannot create a temporary file in " + Quoted(FSave->Folder());
    int Error = FSave->Create(true);
    native::TFileHandle Handle(Error == 0 ? FSave->Duplicate(Error) : native::NoHandle);
    if (Error != 0)
        Fail(ExitFileError, Cannot, static_cast<DWORD>(Error));
    // The descriptor owns the handle once it has one.
    const int Fd = ::_open_osfhandle(Handle.Get(), _O_BINARY);
    if (Fd < 0)
        Fail(ExitFileError, Cannot, ERROR_TOO_MANY_OPEN_FILES);
    Handle.Release();
    // A disk too full shows now, before the password and any work: NTFS allocates what the size asks.
    FResult.Start(std::make_unique<TFdStream>(Fd), ExpectedBytes, "Cannot write " + FLabel);
}

void TFileOutput::Commit(std::int64_t ExpectedBytes) {
    const std::string Cannot = "Cannot write " + FLabel;
    FResult.Finish(ExpectedBytes, Cannot);
    try {
        FResult.File().Close();
    } catch (const EWriteError &) {
        throw ECliError(ExitFileError, WithSystemError(Cannot, LastError()));
    }
    // The data reaches the disk before the name does.
    if (const int Error = FSave->Sync())
        Fail(ExitFileError, Cannot, static_cast<DWORD>(Error));
    // Flushing a large file can take a while; Ctrl-C during it still keeps the old OUTPUT.
    if (CancelRequested())
        throw ECancelled();

    // The file may have changed since the checks; moving onto INPUT is still refused.
    if (FForce) {
        const TNameInfo Target = Inspect(FTarget, FLabel);
        if (FInput && Target.Present && Target.Identity == *FInput)
            throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
    }
    // Without --force a file that appeared meanwhile is not replaced either.
    const int Error = FSave->Publish(FForce);
    if (!FForce && TSaveFile::IsExistsError(Error))
        Exists();
    if (Error != 0)
        Fail(ExitFileError, "Cannot rename the temporary file to " + Quoted(FOutputName),
             static_cast<DWORD>(Error));
    FResult.Reset();
    if (const int FolderError = FSave->SyncFolder())
        Fail(ExitFileError, Cannot, static_cast<DWORD>(FolderError));
}

} // namespace

std::unique_ptr<TOutput> OpenFileOutput(const std::string &Name, const std::optional<TFileIdentity> &Input,
                                        bool Force) {
    return std::make_unique<TFileOutput>(Name, Input, Force);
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
        State.Identity = IdentityOf(Info);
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
