#include "SafeOutput.h"

#include "Cancel.h"
#include "CliError.h"
#include "SystemError.h"

#include "platform/Exceptions.h"
#include "platform/UnicodeString.h"

#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <sddl.h> // after windows.h, which it needs

namespace velmora::cli {

namespace {

std::string Quoted(const std::string &Name) {
    return "\"" + Name + "\"";
}

std::wstring Wide(const std::string &Utf8) {
    const UnicodeString Text = Utf8ToUnicode(Utf8);
    return std::wstring(Text.begin(), Text.end());
}

std::string Utf8(const std::wstring &Text) {
    return UnicodeToUtf8(std::u16string(Text.begin(), Text.end()));
}

[[noreturn]] void Fail(TExitCode Code, const std::string &What, DWORD Error) {
    throw ECliError(Code, WithSystemError(What, ErrnoOf(Error)));
}

struct TNameInfo {
    bool Present = false;
    bool Folder = false;
    bool Regular = false;
    TFileIdentity Identity;
};

// What a name is, without opening it for reading or writing: attribute access never meets a share
// mode, so this works on INPUT while it is held.
TNameInfo Inspect(const std::wstring &Name, const std::string &Shown) {
    TNameInfo Result;
    const HANDLE File = ::CreateFileW(Name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
        const DWORD Error = ::GetLastError();
        if (Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND)
            return Result;
        Fail(ExitFileError, "Cannot use OUTPUT " + Quoted(Shown), Error);
    }
    Result.Present = true;
    BY_HANDLE_FILE_INFORMATION Info{};
    const bool Known = ::GetFileInformationByHandle(File, &Info) != 0;
    const DWORD Type = ::GetFileType(File);
    const DWORD Error = ::GetLastError();
    ::CloseHandle(File);
    if (!Known)
        Fail(ExitFileError, "Cannot use OUTPUT " + Quoted(Shown), Error);
    Result.Folder = (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Result.Regular = !Result.Folder && Type == FILE_TYPE_DISK;
    Result.Identity = {Info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow};
    return Result;
}

// Readable and writable by the user running the program only, as mode 0600 makes it elsewhere: a
// protected list with one entry, for that user's own SID. Without one, the folder's defaults apply.
class TOwnerOnly {
public:
    TOwnerOnly() {
        HANDLE Token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &Token))
            return;
        alignas(TOKEN_USER) BYTE Buffer[256];
        DWORD Length = 0;
        wchar_t *Sid = nullptr;
        if (::GetTokenInformation(Token, TokenUser, Buffer, sizeof Buffer, &Length) &&
            ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(Buffer)->User.Sid, &Sid)) {
            const std::wstring Descriptor = L"D:P(A;;FA;;;" + std::wstring(Sid) + L")";
            ::LocalFree(Sid);
            if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(Descriptor.c_str(), SDDL_REVISION_1,
                                                                       &FDescriptor, nullptr)) {
                FAttributes.nLength = sizeof FAttributes;
                FAttributes.lpSecurityDescriptor = FDescriptor;
                FAttributes.bInheritHandle = FALSE;
            }
        }
        ::CloseHandle(Token);
    }
    ~TOwnerOnly() {
        if (FDescriptor)
            ::LocalFree(FDescriptor);
    }
    TOwnerOnly(const TOwnerOnly &) = delete;
    TOwnerOnly &operator=(const TOwnerOnly &) = delete;
    SECURITY_ATTRIBUTES *Get() { return FDescriptor ? &FAttributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR FDescriptor = nullptr;
    SECURITY_ATTRIBUTES FAttributes{};
};

} // namespace

TSafeOutput::TSafeOutput(const std::string &OutputName, const TFileIdentity &Input, bool Force)
    : FOutputName(OutputName), FTarget(OutputName), FInput(Input), FForce(Force) {
    if (OutputName.back() == '/' || OutputName.back() == '\\')
        throw ECliError(ExitFileError, "OUTPUT " + Quoted(OutputName) + " names a folder, not a file.");

    const TNameInfo Target = Inspect(Wide(FTarget), OutputName);
    if (Target.Present) {
        if (Target.Identity == FInput)
            throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
        if (Target.Folder)
            throw ECliError(ExitFileError, "OUTPUT " + Quoted(OutputName) + " is a folder, not a file.");
        if (!Target.Regular)
            throw ECliError(ExitFileError, "OUTPUT " + Quoted(OutputName) + " is not a regular file.");
        if (!Force)
            throw ECliError(ExitUsage,
                            "OUTPUT " + Quoted(OutputName) + " already exists. Use --force to replace it.");
    }

    const std::wstring Folder = std::filesystem::path(Wide(FTarget)).parent_path().wstring();
    FFolder = Folder.empty() ? std::string(".") : Utf8(Folder);
    const DWORD Attributes = ::GetFileAttributesW(Wide(FFolder).c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES)
        Fail(ExitFileError, "Cannot write to the folder " + Quoted(FFolder), ::GetLastError());
    if (!(Attributes & FILE_ATTRIBUTE_DIRECTORY))
        Fail(ExitFileError, "Cannot write to the folder " + Quoted(FFolder), ERROR_DIRECTORY);
}

TSafeOutput::~TSafeOutput() {
    FWriter.reset();
    FStream.reset();
    if (FTemporary.empty())
        return;
    const std::wstring Name = Wide(FTemporary);
    // A file with the read-only attribute is not deleted; ours never should be, but make sure.
    if (!::DeleteFileW(Name.c_str()) && ::SetFileAttributesW(Name.c_str(), FILE_ATTRIBUTE_NORMAL))
        ::DeleteFileW(Name.c_str());
}

TStream &TSafeOutput::Create() {
    // A hidden name beside OUTPUT, so that the final move stays within one volume.
    std::wstring Base = std::filesystem::path(Wide(FTarget)).filename().wstring();
    if (Base.size() > 100)
        Base.resize(100);
    const std::wstring Prefix = Wide(FFolder) + L"\\." + Base + L".velmora-";
    TOwnerOnly Security;
    static unsigned Counter = 0;
    for (int Attempt = 0;; ++Attempt) {
        wchar_t Suffix[32];
        std::swprintf(Suffix, 32, L"%08lx%04x",
                      static_cast<unsigned long>(::GetTickCount64() ^ ::GetCurrentProcessId()),
                      ++Counter & 0xFFFF);
        const std::wstring Name = Prefix + Suffix;
        // CREATE_NEW: exclusive, never an existing file or a link someone placed under that name.
        const HANDLE File = ::CreateFileW(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, Security.Get(),
                                          CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (File == INVALID_HANDLE_VALUE) {
            const DWORD Error = ::GetLastError();
            if ((Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS) && Attempt < 100)
                continue;
            Fail(ExitFileError, "Cannot create a temporary file in " + Quoted(FFolder), Error);
        }
        const int Fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(File), _O_BINARY);
        if (Fd < 0) {
            ::CloseHandle(File);
            ::DeleteFileW(Name.c_str());
            throw ECliError(ExitFileError,
                            WithSystemError("Cannot create a temporary file in " + Quoted(FFolder), EMFILE));
        }
        FTemporary = Utf8(Name);
        FStream = std::make_unique<TFdStream>(Fd);
        break;
    }
    FWriter = std::make_unique<TWriteBehindStream>(*FStream);
    return *FWriter;
}

int TSafeOutput::LastError() const {
    const int Writer = FWriter ? FWriter->LastError() : 0;
    return Writer != 0 ? Writer : FStream ? FStream->LastError() : 0;
}

void TSafeOutput::Commit(std::int64_t ExpectedBytes) {
    const bool Replacing = FForce && ::GetFileAttributesW(Wide(FTarget).c_str()) != INVALID_FILE_ATTRIBUTES;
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

    // The finished file is an ordinary one: it stops being hidden before it takes OUTPUT's name.
    FILE_BASIC_INFO Basic{};
    Basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    const HANDLE File = reinterpret_cast<HANDLE>(::_get_osfhandle(FStream->Handle()));
    if (!::SetFileInformationByHandle(File, FileBasicInfo, &Basic, sizeof Basic))
        Fail(ExitFileError, "Cannot write OUTPUT " + Quoted(FOutputName), ::GetLastError());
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

    const std::wstring From = Wide(FTemporary);
    const std::wstring To = Wide(FTarget);
    if (FForce) {
        // The file may have changed since the checks; moving onto INPUT is still refused.
        const TNameInfo Target = Inspect(To, FOutputName);
        if (Target.Present && Target.Identity == FInput)
            throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
        // Write-through: the move is on the disk when this returns, after the data it names.
        if (!::MoveFileExW(From.c_str(), To.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            Fail(ExitFileError, "Cannot rename the temporary file to " + Quoted(FOutputName),
                 ::GetLastError());
    } else if (!::MoveFileExW(From.c_str(), To.c_str(), MOVEFILE_WRITE_THROUGH)) {
        // Without --force a file that appeared meanwhile is not replaced either.
        const DWORD Error = ::GetLastError();
        if (Error == ERROR_ALREADY_EXISTS || Error == ERROR_FILE_EXISTS)
            throw ECliError(ExitUsage,
                            "OUTPUT " + Quoted(FOutputName) + " already exists. Use --force to replace it.");
        Fail(ExitFileError, "Cannot rename the temporary file to " + Quoted(FOutputName), Error);
    }
    FTemporary.clear();
}

} // namespace velmora::cli
