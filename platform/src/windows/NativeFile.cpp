// The file calls on Windows: HANDLEs, transfers with the offset in an OVERLAPPED on a synchronous
// handle (so that threads never share a file pointer, and the system serialises them), share mode 0.

#include "platform/NativeFile.h"

#include "SystemError.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <windows.h>

namespace velmora::native {

namespace {

HANDLE AsHandle(THandle File) noexcept {
    return reinterpret_cast<HANDLE>(File);
}

const wchar_t *Wide(const UnicodeString &Text) noexcept {
    return reinterpret_cast<const wchar_t *>(Text.c_str());
}

// ReadFile and WriteFile take a 32-bit count.
DWORD Capped(std::size_t Length) noexcept {
    return static_cast<DWORD>(std::min(Length, static_cast<std::size_t>(MaxTransfer)));
}

OVERLAPPED At(std::int64_t Offset) noexcept {
    OVERLAPPED Place{};
    Place.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(Offset));
    Place.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(Offset) >> 32);
    return Place;
}

int LastError() noexcept {
    return static_cast<int>(::GetLastError());
}

// What an open handle is; only a file on a disk has a size and an identity, a device such as NUL or a
// pipe is written as it is.
int Describe(HANDLE File, TFileInfo &Info) noexcept {
    Info = TFileInfo{};
    if (::GetFileType(File) != FILE_TYPE_DISK)
        return 0;
    BY_HANDLE_FILE_INFORMATION Data{};
    if (!::GetFileInformationByHandle(File, &Data))
        return LastError();
    Info.Folder = (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Info.Regular = !Info.Folder;
    Info.Identified = true;
    Info.Device = Data.dwVolumeSerialNumber;
    Info.Index = (std::uint64_t{Data.nFileIndexHigh} << 32) | Data.nFileIndexLow;
    Info.Size = static_cast<std::int64_t>((std::uint64_t{Data.nFileSizeHigh} << 32) | Data.nFileSizeLow);
    Info.ModifiedNs = static_cast<std::int64_t>((std::uint64_t{Data.ftLastWriteTime.dwHighDateTime} << 32) |
                                                Data.ftLastWriteTime.dwLowDateTime) *
                      100;
    return 0;
}

} // namespace

const int InvalidArgument = ERROR_INVALID_PARAMETER;
const int NegativeSeek = ERROR_NEGATIVE_SEEK;
const int IoFailure = ERROR_IO_DEVICE;
const int IsAFolder = ERROR_DIRECTORY;
const int OutOfMemory = ERROR_NOT_ENOUGH_MEMORY;

// A pipe whose reader closed it (ERROR_NO_DATA), or one that is gone altogether.
bool IsReaderGone(int Code) noexcept {
    return Code == ERROR_NO_DATA || Code == ERROR_BROKEN_PIPE;
}

int CloseHandle(THandle Handle) noexcept {
    return ::CloseHandle(AsHandle(Handle)) ? 0 : LastError();
}

int Open(const UnicodeString &FileName, TOpenMode Mode, TFileHandle &File) noexcept {
    const bool Write = Mode == TOpenMode::ReadWrite;
    // OPEN_ALWAYS, never CREATE_ALWAYS: a file is emptied only once this handle holds it alone.
    const HANDLE Opened =
        ::CreateFileW(Wide(FileName), Write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                      Write ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Opened == INVALID_HANDLE_VALUE)
        return LastError();
    File = TFileHandle(reinterpret_cast<THandle>(Opened));
    return 0;
}

int Open(const std::string &FileName, TOpenMode Mode, TFileHandle &File) noexcept {
    try {
        return Open(Utf8ToUnicode(FileName), Mode, File);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

int Query(THandle File, TFileInfo &Info) noexcept {
    return Describe(AsHandle(File), Info);
}

int QueryName(const std::string &FileName, TFileInfo &Info) noexcept {
    try {
        // Attribute access meets no share mode; backup semantics open a folder too.
        const TFileHandle Opened(reinterpret_cast<THandle>(
            ::CreateFileW(Wide(Utf8ToUnicode(FileName)), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
        if (!Opened)
            return LastError();
        return Describe(AsHandle(Opened.Get()), Info);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool IsNotFound(int Code) noexcept {
    return Code == ERROR_FILE_NOT_FOUND || Code == ERROR_PATH_NOT_FOUND;
}

bool LockExclusive(THandle) noexcept {
    return true;
}

std::int64_t ReadAt(THandle File, void *Data, std::size_t Length, std::int64_t Offset, int &Error) noexcept {
    OVERLAPPED Place = At(Offset);
    DWORD Got = 0;
    if (::ReadFile(AsHandle(File), Data, Capped(Length), &Got, &Place))
        return Got;
    // A synchronous handle reports a read at or past the end as this error, not as 0 bytes.
    if (::GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    Error = LastError();
    return -1;
}

int WriteAt(THandle File, const void *Data, std::size_t Length, std::int64_t Offset) noexcept {
    const auto *Bytes = static_cast<const std::uint8_t *>(Data);
    while (Length > 0) {
        OVERLAPPED Place = At(Offset);
        DWORD Put = 0;
        if (!::WriteFile(AsHandle(File), Bytes, Capped(Length), &Put, &Place))
            return LastError();
        if (Put == 0)
            return ERROR_DISK_FULL;
        Bytes += Put;
        Offset += Put;
        Length -= Put;
    }
    return 0;
}

void StartWriteback(THandle, std::int64_t, std::size_t) noexcept {
    // The cache manager writes behind on its own.
}

std::int64_t Read(THandle File, void *Data, std::size_t Length, int &Error) noexcept {
    for (;;) {
        DWORD Got = 0;
        if (!::ReadFile(AsHandle(File), Data, Capped(Length), &Got, nullptr)) {
            const int Failure = LastError();
            // The writer of a pipe is done.
            if (Failure == ERROR_BROKEN_PIPE || Failure == ERROR_HANDLE_EOF)
                return 0;
            Error = Failure;
            return -1;
        }
        // A pipe can deliver an empty message; only a broken one has ended.
        if (Got != 0 || ::GetFileType(AsHandle(File)) != FILE_TYPE_PIPE)
            return Got;
    }
}

// No signal cuts a write short here.
std::int64_t Write(THandle File, const void *Data, std::size_t Length, int &Error) noexcept {
    return WriteOnce(File, Data, Length, Error);
}

std::int64_t WriteOnce(THandle File, const void *Data, std::size_t Length, int &Error) noexcept {
    DWORD Put = 0;
    if (!::WriteFile(AsHandle(File), Data, Capped(Length), &Put, nullptr)) {
        Error = LastError();
        return -1;
    }
    if (Put == 0) {
        Error = ERROR_DISK_FULL;
        return -1;
    }
    return Put;
}

int Seek(THandle File, std::int64_t Offset, TSeekOrigin Origin, std::int64_t &Position) noexcept {
    const DWORD Method = Origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                         : Origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                            : FILE_END;
    LARGE_INTEGER Distance;
    Distance.QuadPart = Offset;
    LARGE_INTEGER Result;
    if (!::SetFilePointerEx(AsHandle(File), Distance, &Result, Method))
        return LastError();
    Position = Result.QuadPart;
    return 0;
}

int SizeOf(THandle File, std::int64_t &Size) noexcept {
    LARGE_INTEGER Result;
    if (!::GetFileSizeEx(AsHandle(File), &Result))
        return LastError();
    Size = Result.QuadPart;
    return 0;
}

int Reserve(THandle, std::int64_t, std::int64_t) noexcept {
    // Setting the end allocates the space on NTFS, so there is nothing to do first.
    return 0;
}

int Truncate(THandle File, std::int64_t Size) noexcept {
    // By handle, not by SetEndOfFile: that one cuts at the file pointer, which another thread may move.
    FILE_END_OF_FILE_INFO End{};
    End.EndOfFile.QuadPart = Size;
    return ::SetFileInformationByHandle(AsHandle(File), FileEndOfFileInfo, &End, sizeof End) ? 0
                                                                                             : LastError();
}

int Sync(THandle File) noexcept {
    return ::FlushFileBuffers(AsHandle(File)) ? 0 : LastError();
}

std::string ErrorText(int Code) {
    return SystemErrorText(static_cast<unsigned long>(Code));
}

std::string SharingViolationText() {
    return SystemErrorText(ERROR_SHARING_VIOLATION);
}

std::string FullName(const std::string &FileName) {
    if (FileName.empty())
        return {};
    const UnicodeString Name = Utf8ToUnicode(FileName);
    const DWORD Needed = ::GetFullPathNameW(Wide(Name), 0, nullptr, nullptr);
    if (Needed == 0)
        return FileName;
    UnicodeString Full(Needed, u'\0');
    const DWORD Length =
        ::GetFullPathNameW(Wide(Name), Needed, reinterpret_cast<wchar_t *>(Full.data()), nullptr);
    if (Length == 0 || Length >= Needed)
        return FileName;
    Full.resize(Length);
    return UnicodeToUtf8(Full);
}

std::string TemporaryFolder() {
    wchar_t Path[MAX_PATH + 1];
    DWORD Length = ::GetTempPathW(MAX_PATH + 1, Path);
    while (Length > 1 && (Path[Length - 1] == L'\\' || Path[Length - 1] == L'/'))
        --Length;
    return Length == 0 ? std::string(".") : UnicodeToUtf8(std::u16string(Path, Path + Length));
}

// A plain thread: Windows delivers a console's Ctrl-C on a thread of its own, never on one of ours, so
// there is no signal to keep away.
std::thread StartThreadWithoutSignals(std::function<void()> Body) {
    try {
        return std::thread(std::move(Body));
    } catch (const std::system_error &) {
        return {};
    }
}

} // namespace velmora::native

namespace velmora {

std::int64_t GetFileSize(const UnicodeString &FileName) {
    // Attributes, not an opening: this works while another stream holds the file without sharing.
    if (FileName.empty())
        return -1;
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    if (!::GetFileAttributesExW(native::Wide(FileName), GetFileExInfoStandard, &Data)) {
        // A device such as NUL has no attributes to read and no size, as /dev/null has none: 0. An
        // opening for no access at all is not refused by another opening's share mode.
        native::TFileHandle Device(reinterpret_cast<native::THandle>(
            ::CreateFileW(native::Wide(FileName), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, 0, nullptr)));
        if (!Device) // INVALID_HANDLE_VALUE is NoHandle
            return -1;
        return ::GetFileType(native::AsHandle(Device.Get())) == FILE_TYPE_CHAR ? 0 : -1;
    }
    return static_cast<std::int64_t>((std::uint64_t{Data.nFileSizeHigh} << 32) | Data.nFileSizeLow);
}

std::int64_t GetFileSize(const std::string &FileName) {
    return GetFileSize(Utf8ToUnicode(FileName));
}

} // namespace velmora
