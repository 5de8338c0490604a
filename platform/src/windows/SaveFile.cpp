// The steps of a file written whole, on Windows. There is no file without a name; the nearest is a
// hidden one marked for deletion, which the system removes when its last handle closes however the
// process ends, and which is unmarked and moved over the name only at the commit.

#include "platform/SaveFile.h"

#include "platform/NativeFile.h"
#include "platform/UnicodeString.h"

#include "SystemError.h"

#include <filesystem>

#include <windows.h>

#include <sddl.h> // after windows.h, which it needs

namespace velmora {

namespace {

std::wstring Wide(const std::string &Utf8) {
    const UnicodeString Text = Utf8ToUnicode(Utf8);
    return std::wstring(Text.begin(), Text.end());
}

std::string Utf8(const std::wstring &Text) {
    return UnicodeToUtf8(std::u16string(Text.begin(), Text.end()));
}

HANDLE AsHandle(std::intptr_t Handle) {
    return reinterpret_cast<HANDLE>(Handle);
}

bool DeleteOnClose(HANDLE File, bool Delete) noexcept {
    FILE_DISPOSITION_INFO Disposition{};
    Disposition.DeleteFile = Delete ? TRUE : FALSE;
    return ::SetFileInformationByHandle(File, FileDispositionInfo, &Disposition, sizeof Disposition) != 0;
}

// Readable and writable by the user running the program only, as mode 0600 makes it elsewhere: a
// protected list with one entry, for that user's own SID. Without one, the folder's defaults apply.
class TOwnerOnly {
public:
    TOwnerOnly() {
        HANDLE Opened = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &Opened))
            return;
        const native::TFileHandle Token(reinterpret_cast<native::THandle>(Opened));
        alignas(TOKEN_USER) BYTE Buffer[256];
        DWORD Length = 0;
        wchar_t *Sid = nullptr;
        if (::GetTokenInformation(AsHandle(Token.Get()), TokenUser, Buffer, sizeof Buffer, &Length) &&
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

TSaveFile::TSaveFile(std::string FileName) : FFileName(std::move(FileName)) {
    const std::filesystem::path Path(Wide(FFileName));
    const std::wstring Folder = Path.parent_path().wstring();
    FFolder = Utf8(Folder.empty() ? std::wstring(L".") : Folder); // a bare name: the current folder
    FBase = Utf8(Path.filename().wstring());
}

TSaveFile::~TSaveFile() {
    FStream.reset();
    FHandle.Close(); // a file still marked for deletion goes with it
    FHeld.Close();
    RemoveTemporary();
}

void TSaveFile::RemoveTemporary() noexcept {
    if (FTemporary.empty())
        return;
    // Where the mark could not be set, or was taken back for the commit: by name.
    try {
        const std::wstring Name = Wide(FTemporary);
        if (!::DeleteFileW(Name.c_str()) && ::GetLastError() == ERROR_ACCESS_DENIED &&
            ::SetFileAttributesW(Name.c_str(), FILE_ATTRIBUTE_NORMAL))
            ::DeleteFileW(Name.c_str());
    } catch (...) {
    }
    FTemporary.clear();
}

int TSaveFile::Hold(bool &Present, bool &Regular) noexcept {
    Present = Regular = false;
    try {
        // As TFileStream's create mode opens it, but never creating or emptying it: a file a stream
        // holds refuses this with a sharing violation, whoever holds it.
        const HANDLE File = ::CreateFileW(Wide(FFileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (File == INVALID_HANDLE_VALUE) {
            const DWORD Error = ::GetLastError();
            return Error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(Error);
        }
        Present = true;
        Regular = ::GetFileType(File) == FILE_TYPE_DISK;
        FHeld = native::TFileHandle(reinterpret_cast<native::THandle>(File));
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

int TSaveFile::OpenFolder() noexcept {
    try {
        const DWORD Attributes = ::GetFileAttributesW(Wide(FFolder).c_str());
        if (Attributes == INVALID_FILE_ATTRIBUTES)
            return static_cast<int>(::GetLastError());
        return (Attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_DIRECTORY;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

int TSaveFile::Create(bool OwnerOnly) noexcept {
    try {
        TOwnerOnly Security;
        const std::wstring Folder = Wide(FFolder) + L"\\";
        return FindHiddenName([&](const std::string &Name) {
            const std::wstring Candidate = Folder + Wide(Name);
            // CREATE_NEW: exclusive, never an existing file or a link someone placed under that name.
            const HANDLE File = ::CreateFileW(Candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                              OwnerOnly ? Security.Get() : nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_HIDDEN, nullptr);
            if (File == INVALID_HANDLE_VALUE)
                return static_cast<int>(::GetLastError());
            FHandle = native::TFileHandle(reinterpret_cast<native::THandle>(File));
            FTemporary = Utf8(Candidate);
            // Where the system can't mark it, the destructor removes it by name.
            DeleteOnClose(File, true);
            return 0;
        });
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

std::intptr_t TSaveFile::Duplicate(int &Error) noexcept {
    HANDLE Copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), AsHandle(FHandle.Get()), ::GetCurrentProcess(), &Copy, 0,
                           FALSE, DUPLICATE_SAME_ACCESS)) {
        Error = static_cast<int>(::GetLastError());
        return -1;
    }
    Error = 0;
    return reinterpret_cast<std::intptr_t>(Copy);
}

// A file created new takes its rights from its folder when it is not OwnerOnly, and a replaced file's
// are not carried over: the temporary was made with the rights it keeps.
int TSaveFile::TakeMode() noexcept {
    return 0;
}

int TSaveFile::Sync() noexcept {
    const HANDLE File = AsHandle(FHandle.Get());
    // Complete: an ordinary file now, no longer hidden nor marked for deletion.
    FILE_BASIC_INFO Basic{};
    Basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(File, FileBasicInfo, &Basic, sizeof Basic) ||
        !DeleteOnClose(File, false) || !::FlushFileBuffers(File))
        return static_cast<int>(::GetLastError());
    return 0;
}

int TSaveFile::Publish(bool Replace) noexcept {
    // A move needs the file closed, and a file held open with no sharing can't be replaced.
    FHandle.Close();
    FHeld.Close();
    try {
        // Write-through: the move is on the disk when this returns, after the data it names.
        if (!::MoveFileExW(Wide(FTemporary).c_str(), Wide(FFileName).c_str(),
                           MOVEFILE_WRITE_THROUGH | (Replace ? MOVEFILE_REPLACE_EXISTING : 0)))
            return static_cast<int>(::GetLastError());
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    FTemporary.clear();
    return 0;
}

// MoveFileExW wrote the name through already.
int TSaveFile::SyncFolder() noexcept {
    return 0;
}

std::string TSaveFile::ErrorText(int Code) {
    return SystemErrorText(static_cast<unsigned long>(Code));
}

bool TSaveFile::IsExistsError(int Code) noexcept {
    return Code == ERROR_FILE_EXISTS || Code == ERROR_ALREADY_EXISTS;
}

bool TSaveFile::IsHeldError(int Code) noexcept {
    return Code == ERROR_SHARING_VIOLATION || Code == ERROR_LOCK_VIOLATION;
}

} // namespace velmora
