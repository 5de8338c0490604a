#include "windows/TemporaryFile.h"

#include "CliError.h"
#include "windows/SystemError.h"

#include "platform/UnicodeString.h"

#include <random>

#include <fcntl.h>
#include <io.h>

#include <sddl.h> // after windows.h, which it needs

namespace velmora::cli {

namespace {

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

HANDLE OpenNamedTemporary(const std::wstring &Folder, const std::wstring &Base, std::wstring &Name) noexcept {
    try {
        static constexpr wchar_t Letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device Source;
        const std::wstring Short = Base.size() > 100 ? Base.substr(0, 100) : Base;
        TOwnerOnly Security;
        for (int Attempt = 0; Attempt < 100; ++Attempt) {
            std::wstring Candidate = Folder + L"\\." + Short + L".velmora-";
            for (int I = 0; I < 8; ++I)
                Candidate.push_back(Letters[Source() % (sizeof Letters / sizeof Letters[0] - 1)]);
            // CREATE_NEW: exclusive, never an existing file or a link someone placed under that name.
            const HANDLE File = ::CreateFileW(Candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                              Security.Get(), CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
            if (File != INVALID_HANDLE_VALUE) {
                Name = Candidate;
                return File;
            }
            if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
                return INVALID_HANDLE_VALUE;
        }
        ::SetLastError(ERROR_FILE_EXISTS);
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return INVALID_HANDLE_VALUE;
}

bool DeleteOnClose(HANDLE File, bool Delete) noexcept {
    FILE_DISPOSITION_INFO Disposition{};
    Disposition.DeleteFile = Delete ? TRUE : FALSE;
    return ::SetFileInformationByHandle(File, FileDispositionInfo, &Disposition, sizeof Disposition) != 0;
}

std::string TemporaryFolder() {
    wchar_t Path[MAX_PATH + 1];
    DWORD Length = ::GetTempPathW(MAX_PATH + 1, Path);
    while (Length > 1 && (Path[Length - 1] == L'\\' || Path[Length - 1] == L'/'))
        --Length;
    return Length == 0 ? std::string(".") : UnicodeToUtf8(std::u16string(Path, Path + Length));
}

int OpenScratchFile(const std::string &Purpose) {
    const std::string Folder = TemporaryFolder();
    const UnicodeString Wide = Utf8ToUnicode(Folder);
    std::wstring Name;
    const HANDLE File = OpenNamedTemporary(std::wstring(Wide.begin(), Wide.end()), L"scratch", Name);
    DWORD Error = ::GetLastError();
    if (File != INVALID_HANDLE_VALUE) {
        // Gone with its handle: it never outlives the program.
        if (DeleteOnClose(File, true)) {
            const int Fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(File), _O_BINARY);
            if (Fd >= 0)
                return Fd;
            Error = ERROR_TOO_MANY_OPEN_FILES;
        } else {
            Error = ::GetLastError();
        }
        ::CloseHandle(File);
        ::DeleteFileW(Name.c_str());
    }
    throw ECliError(ExitFileError,
                    WithSystemError("Cannot create a temporary file in \"" + Folder + "\" for " + Purpose,
                                    ErrnoOf(Error)));
}

} // namespace velmora::cli
