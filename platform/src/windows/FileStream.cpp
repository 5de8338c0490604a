// Files held without sharing: CreateFileW with share mode 0, so the system itself refuses every other
// opening of a held file, by this process or any other, under any name or hard link.
//
// A regular file is read and written only by positional transfers (ReadFile and WriteFile with the
// offset in an OVERLAPPED on a synchronous handle), so the stream's threads and the caller never share
// a file pointer, and the system serialises the transfers on the handle.

#include "../FileTransfer.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include "SystemError.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

#include <windows.h>

namespace velmora {

namespace {

const wchar_t *Wide(const UnicodeString &Text) {
    return reinterpret_cast<const wchar_t *>(Text.c_str());
}

std::string ExpandFileName(const UnicodeString &FileName) {
    if (FileName.empty())
        return {};
    const DWORD Needed = ::GetFullPathNameW(Wide(FileName), 0, nullptr, nullptr);
    if (Needed == 0)
        return UnicodeToUtf8(FileName);
    UnicodeString Full(Needed, u'\0');
    const DWORD Length =
        ::GetFullPathNameW(Wide(FileName), Needed, reinterpret_cast<wchar_t *>(Full.data()), nullptr);
    if (Length == 0 || Length >= Needed)
        return UnicodeToUtf8(FileName);
    Full.resize(Length);
    return UnicodeToUtf8(Full);
}

[[noreturn]] void RaiseOpenError(bool Create, const UnicodeString &FileName, DWORD Code) {
    const std::string Message = std::string(Create ? "Cannot create file \"" : "Cannot open file \"") +
                                ExpandFileName(FileName) + "\". " + SystemErrorText(Code);
    if (Create)
        throw EFCreateError(std::string_view(Message));
    throw EFOpenError(std::string_view(Message));
}

HANDLE AsHandle(std::intptr_t Handle) {
    return reinterpret_cast<HANDLE>(Handle);
}

// ReadFile and WriteFile take a 32-bit count; a gigabyte a call is plenty.
constexpr std::int64_t MaxTransfer = 1 << 30;

OVERLAPPED At(std::int64_t Offset) {
    OVERLAPPED Place{};
    Place.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(Offset));
    Place.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(Offset) >> 32);
    return Place;
}

// Writes all Length bytes at Offset; 0 or the system's error code.
int WriteAt(HANDLE File, const std::uint8_t *Data, std::size_t Length, std::int64_t Offset) {
    while (Length > 0) {
        const DWORD Count = static_cast<DWORD>(std::min<std::size_t>(Length, MaxTransfer));
        OVERLAPPED Place = At(Offset);
        DWORD Put = 0;
        if (!::WriteFile(File, Data, Count, &Put, &Place))
            return static_cast<int>(::GetLastError());
        if (Put == 0)
            return ERROR_DISK_FULL;
        Data += Put;
        Offset += Put;
        Length -= Put;
    }
    return 0;
}

// Up to Length bytes at Offset: the count, 0 at the end, -1 on a failure.
std::int64_t ReadAt(HANDLE File, std::uint8_t *Data, std::size_t Length, std::int64_t Offset) {
    OVERLAPPED Place = At(Offset);
    DWORD Got = 0;
    if (::ReadFile(File, Data, static_cast<DWORD>(std::min<std::size_t>(Length, MaxTransfer)), &Got, &Place))
        return Got;
    // A synchronous handle reports a read at or past the end as this error, not as 0 bytes.
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

} // namespace

namespace detail {

// A plain thread: Windows delivers a console's Ctrl-C on a thread of its own, never on one of ours,
// so there is no signal to keep away from the transfers.
std::thread StartTransferThread(std::function<void()> Body) {
    try {
        return std::thread(std::move(Body));
    } catch (const std::system_error &) {
        // No thread to be had: the transfers then run on the caller's thread.
        return {};
    }
}

} // namespace detail

TFileStream::TFileStream(const std::string &FileName, std::uint16_t Mode)
    : TFileStream(Utf8ToUnicode(FileName), Mode) {}

TFileStream::TFileStream(const UnicodeString &FileName, std::uint16_t Mode)
    : FFileName(UnicodeToUtf8(FileName)) {
    const bool Create = Mode == fmCreate;
    if (!Create && Mode != fmOpenRead)
        throw EArgumentException(std::string_view("Unsupported file mode."));

    // OPEN_ALWAYS, never CREATE_ALWAYS: the file is emptied only once this handle holds it alone.
    const HANDLE File =
        ::CreateFileW(Wide(FileName), Create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                      Create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
        RaiseOpenError(Create, FileName, ::GetLastError());

    // Only a file on a disk has a length to empty and an identity; a device such as NUL is written as
    // it is.
    const bool Regular = ::GetFileType(File) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION Info{};
    if (Regular && !::GetFileInformationByHandle(File, &Info)) {
        const DWORD Error = ::GetLastError();
        ::CloseHandle(File);
        RaiseOpenError(Create, FileName, Error);
    }
    const std::int64_t Size =
        static_cast<std::int64_t>((std::uint64_t{Info.nFileSizeHigh} << 32) | Info.nFileSizeLow);

    // An empty file is left alone, as there is nothing to cut; the handle's pointer is still at 0.
    if (Create && Regular && Size != 0 && !::SetEndOfFile(File)) {
        const DWORD Error = ::GetLastError();
        ::CloseHandle(File);
        RaiseOpenError(Create, FileName, Error);
    }

    FHandle = reinterpret_cast<std::intptr_t>(File);
    FDevice = Info.dwVolumeSerialNumber;
    FInode = (std::uint64_t{Info.nFileIndexHigh} << 32) | Info.nFileIndexLow;
    FRegular = Regular;
    FWritable = Create;
    FSize = Create || !Regular ? 0 : Size;
}

TFileStream::TFileStream(TTakeHandle, std::intptr_t Handle, const std::string &FileName) : FFileName(FileName) {
    const HANDLE File = AsHandle(Handle);
    BY_HANDLE_FILE_INFORMATION Info{};
    if (::GetFileType(File) != FILE_TYPE_DISK || !::GetFileInformationByHandle(File, &Info)) {
        const DWORD Error = ::GetLastError();
        ::CloseHandle(File);
        RaiseOpenError(true, Utf8ToUnicode(FileName), Error != 0 ? Error : ERROR_INVALID_HANDLE);
    }
    FHandle = Handle;
    FDevice = Info.dwVolumeSerialNumber;
    FInode = (std::uint64_t{Info.nFileIndexHigh} << 32) | Info.nFileIndexLow;
    FRegular = true;
    FWritable = true;
    FSize = static_cast<std::int64_t>((std::uint64_t{Info.nFileSizeHigh} << 32) | Info.nFileSizeLow);
}

TFileStream::~TFileStream() {
    if (FHandle == -1)
        return;
    StopTransfers();
    ::CloseHandle(AsHandle(FHandle));
}

int TFileStream::StopTransfers() noexcept {
    const int Error = FWriteBehind ? FWriteBehind->Drain() : 0;
    FWriteBehind.reset();
    FReadAhead.reset();
    return Error;
}

void TFileStream::RaiseWriteError() {
    if (FWriteError == 0)
        TStream::RaiseWriteError();
    throw EWriteError(
        std::string_view("Stream write error. " + SystemErrorText(static_cast<DWORD>(FWriteError))));
}

void TFileStream::Flush() {
    if (!FWriteBehind)
        return;
    if (const int Error = FWriteBehind->Drain(); Error != 0) {
        FWriteError = Error;
        RaiseWriteError();
    }
}

void TFileStream::Close() {
    if (FHandle == -1)
        return;
    const int WriteError = StopTransfers();
    const BOOL Closed = ::CloseHandle(AsHandle(FHandle));
    const DWORD Error = ::GetLastError();
    FHandle = -1;
    if (WriteError != 0)
        FWriteError = WriteError;
    else if (!Closed)
        FWriteError = static_cast<int>(Error);
    else
        return;
    RaiseWriteError();
}

std::int64_t TFileStream::Read(void *Buffer, std::int64_t Count) {
    if (Count <= 0 || FHandle == -1)
        return 0;
    const HANDLE File = AsHandle(FHandle);
    if (FRegular) {
        // What was written must be in the file before it is read back.
        if (FWriteBehind && FWriteBehind->Drain() != 0)
            return 0;
        if (!FReadAhead)
            FReadAhead = std::make_unique<detail::TReadAhead>(
                [File](std::uint8_t *Data, std::size_t Length, std::int64_t Offset) {
                    return ReadAt(File, Data, Length, Offset);
                });
        const std::int64_t Got =
            FReadAhead->Read(Buffer, static_cast<std::size_t>(std::min(Count, MaxTransfer)), FPosition);
        if (Got <= 0)
            return 0;
        FPosition += Got;
        return Got;
    }
    DWORD Got = 0;
    if (!::ReadFile(File, Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Got, nullptr))
        return 0;
    return Got;
}

std::int64_t TFileStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0 || FHandle == -1 || !FWritable)
        return 0;
    const HANDLE File = AsHandle(FHandle);
    if (FRegular) {
        if (FReadAhead)
            FReadAhead->Reset();
        if (!FWriteBehind)
            FWriteBehind = std::make_unique<detail::TWriteBehind>(
                [File](const std::uint8_t *Data, std::size_t Length, std::int64_t Offset) {
                    return WriteAt(File, Data, Length, Offset);
                });
        const std::int64_t N = std::min(Count, MaxTransfer);
        if (const int Error = FWriteBehind->Write(Buffer, static_cast<std::size_t>(N), FPosition);
            Error != 0) {
            FWriteError = Error;
            return 0;
        }
        FPosition += N;
        FSize = std::max(FSize, FPosition);
        return N;
    }
    DWORD Put = 0;
    if (!::WriteFile(File, Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Put, nullptr)) {
        FWriteError = static_cast<int>(::GetLastError());
        return 0;
    }
    if (Put == 0)
        FWriteError = ERROR_DISK_FULL;
    return Put;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    if (FRegular) {
        // Every transfer names its offset, so moving is bookkeeping; the system is not asked.
        const std::int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                                  : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                     : FSize;
        if (Offset > 0 && Base > INT64_MAX - Offset)
            throw EStreamError(
                std::string_view("Stream seek error. " + SystemErrorText(ERROR_INVALID_PARAMETER)));
        if (Offset < 0 && Base + Offset < 0)
            throw EStreamError(
                std::string_view("Stream seek error. " + SystemErrorText(ERROR_NEGATIVE_SEEK)));
        FPosition = Base + Offset;
        return FPosition;
    }
    const DWORD Method = Origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                         : Origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                            : FILE_END;
    LARGE_INTEGER Distance;
    Distance.QuadPart = Offset;
    LARGE_INTEGER Result;
    if (!::SetFilePointerEx(AsHandle(FHandle), Distance, &Result, Method))
        throw EStreamError(std::string_view("Stream seek error. " + SystemErrorText(::GetLastError())));
    return Result.QuadPart;
}

std::int64_t TFileStream::Size() {
    // A device has no size, as on other systems.
    return FRegular ? FSize : 0;
}

void TFileStream::SetSize(std::int64_t Value) {
    if (Value < 0)
        throw EWriteError();
    // A device has no length to set: its writes go wherever the device takes them.
    if (!FRegular)
        return;
    // Pending writes land first, so none of them lengthens the file again after the truncation; a
    // failed one is reported only after the file has its new size.
    const int WriteError = FWriteBehind ? FWriteBehind->Drain() : 0;
    if (FReadAhead)
        FReadAhead->Reset();
    // By handle, not by SetEndOfFile: that one cuts at the file pointer, which a read ahead still in
    // flight moves.
    FILE_END_OF_FILE_INFO End{};
    End.EndOfFile.QuadPart = Value;
    if (!::SetFileInformationByHandle(AsHandle(FHandle), FileEndOfFileInfo, &End, sizeof End)) {
        FWriteError = static_cast<int>(::GetLastError());
        RaiseWriteError();
    }
    FSize = Value;
    if (WriteError != 0) {
        FWriteError = WriteError;
        RaiseWriteError();
    }
}

std::int64_t GetFileSize(const UnicodeString &FileName) {
    // Attributes, not an opening: this works while another stream holds the file without sharing.
    if (FileName.empty())
        return -1;
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    if (!::GetFileAttributesExW(Wide(FileName), GetFileExInfoStandard, &Data)) {
        // A device such as NUL has no attributes to read and no size, as /dev/null has none: 0. An
        // opening for no access at all is not refused by another opening's share mode.
        const HANDLE Device =
            ::CreateFileW(Wide(FileName), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
        if (Device == INVALID_HANDLE_VALUE)
            return -1;
        const bool IsDevice = ::GetFileType(Device) == FILE_TYPE_CHAR;
        ::CloseHandle(Device);
        return IsDevice ? 0 : -1;
    }
    return static_cast<std::int64_t>((std::uint64_t{Data.nFileSizeHigh} << 32) | Data.nFileSizeLow);
}

std::int64_t GetFileSize(const std::string &FileName) {
    return GetFileSize(Utf8ToUnicode(FileName));
}

} // namespace velmora
