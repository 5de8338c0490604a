// Files held without sharing: CreateFileW with share mode 0, so the system itself refuses every other
// opening of a held file, by this process or any other, under any name or hard link.

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include "SystemError.h"

#include <algorithm>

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

} // namespace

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

    BY_HANDLE_FILE_INFORMATION Info{};
    if (!::GetFileInformationByHandle(File, &Info) || (Create && !::SetEndOfFile(File))) {
        const DWORD Error = ::GetLastError();
        ::CloseHandle(File);
        RaiseOpenError(Create, FileName, Error);
    }

    FHandle = reinterpret_cast<std::intptr_t>(File);
    FDevice = Info.dwVolumeSerialNumber;
    FInode = (std::uint64_t{Info.nFileIndexHigh} << 32) | Info.nFileIndexLow;
}

TFileStream::~TFileStream() {
    if (FHandle != -1)
        ::CloseHandle(AsHandle(FHandle));
}

void TFileStream::Close() {
    if (FHandle == -1)
        return;
    const BOOL Closed = ::CloseHandle(AsHandle(FHandle));
    const DWORD Error = ::GetLastError();
    FHandle = -1;
    if (!Closed)
        throw EWriteError(std::string_view("Stream write error. " + SystemErrorText(Error)));
}

std::int64_t TFileStream::Read(void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    DWORD Got = 0;
    if (!::ReadFile(AsHandle(FHandle), Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Got,
                    nullptr))
        return 0;
    return Got;
}

std::int64_t TFileStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    DWORD Put = 0;
    if (!::WriteFile(AsHandle(FHandle), Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Put,
                     nullptr))
        return 0;
    return Put;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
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
    LARGE_INTEGER Result;
    if (!::GetFileSizeEx(AsHandle(FHandle), &Result))
        throw EStreamError(std::string_view(SystemErrorText(::GetLastError())));
    return Result.QuadPart;
}

void TFileStream::SetSize(std::int64_t Value) {
    if (Value < 0)
        throw EWriteError();
    // SetEndOfFile cuts at the file pointer; the position is put back afterwards, as ftruncate leaves it.
    const HANDLE File = AsHandle(FHandle);
    LARGE_INTEGER Zero{}, Saved, Target;
    Target.QuadPart = Value;
    if (!::SetFilePointerEx(File, Zero, &Saved, FILE_CURRENT) ||
        !::SetFilePointerEx(File, Target, nullptr, FILE_BEGIN))
        throw EWriteError();
    const BOOL Cut = ::SetEndOfFile(File);
    ::SetFilePointerEx(File, Saved, nullptr, FILE_BEGIN);
    if (!Cut)
        throw EWriteError();
}

std::int64_t GetFileSize(const UnicodeString &FileName) {
    // Attributes, not an opening: this works while another stream holds the file without sharing.
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    if (FileName.empty() || !::GetFileAttributesExW(Wide(FileName), GetFileExInfoStandard, &Data))
        return -1;
    return static_cast<std::int64_t>((std::uint64_t{Data.nFileSizeHigh} << 32) | Data.nFileSizeLow);
}

std::int64_t GetFileSize(const std::string &FileName) {
    return GetFileSize(Utf8ToUnicode(FileName));
}

} // namespace velmora
