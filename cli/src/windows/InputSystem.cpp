#include "InputSystem.h"

#include "platform/NativeFile.h"
#include "platform/UnicodeString.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace velmora::cli {

namespace {

HANDLE HandleOf(int Fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(Fd));
}

// A C run-time descriptor for the handle, which it then owns; -1 (the handle closed) when the
// run-time has no descriptor left.
int AsDescriptor(HANDLE Opened, int &Error) noexcept {
    native::TFileHandle File(reinterpret_cast<native::THandle>(Opened));
    const int Fd = ::_open_osfhandle(File.Get(), _O_RDONLY | _O_BINARY);
    if (Fd < 0)
        Error = ERROR_TOO_MANY_OPEN_FILES;
    else
        File.Release();
    return Fd;
}

std::wstring WidePath(const std::string &Name) {
    const UnicodeString Wide = Utf8ToUnicode(Name);
    return std::wstring(Wide.begin(), Wide.end());
}

} // namespace

int DuplicateStandardInput(int &Error) noexcept {
    const HANDLE In = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE Own = INVALID_HANDLE_VALUE;
    if (In == nullptr || In == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), In, ::GetCurrentProcess(), &Own, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        Error = ERROR_INVALID_HANDLE;
        return -1;
    }
    return AsDescriptor(Own, Error);
}

// A folder does not open as a file.
bool NamesNoRegularFile(const std::string &Name) {
    const DWORD Attributes = ::GetFileAttributesW(WidePath(Name).c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int OpenInputFile(const std::string &Name, int &Error) {
    // Others may read it meanwhile, nobody may write: it can't change under the work.
    const HANDLE File =
        ::CreateFileW(WidePath(Name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
        Error = static_cast<int>(::GetLastError());
        return -1;
    }
    return AsDescriptor(File, Error);
}

// The file was opened for sequential reading already.
void PrepareSequentialReading(int) noexcept {}

bool StateOf(int Fd, TFileState &State, int &Error) noexcept {
    // A device or a pipe is no file to read to its end; it has no size or time to look at.
    State.Kind = ::GetFileType(HandleOf(Fd)) == FILE_TYPE_DISK ? TInputKind::Regular : TInputKind::Stream;
    if (State.Kind != TInputKind::Regular)
        return true;
    BY_HANDLE_FILE_INFORMATION Info{};
    if (!::GetFileInformationByHandle(HandleOf(Fd), &Info)) {
        Error = static_cast<int>(::GetLastError());
        return false;
    }
    State.Size = static_cast<std::int64_t>((std::uint64_t{Info.nFileSizeHigh} << 32) | Info.nFileSizeLow);
    State.ModifiedNs = static_cast<std::int64_t>((std::uint64_t{Info.ftLastWriteTime.dwHighDateTime} << 32) |
                                                 Info.ftLastWriteTime.dwLowDateTime) *
                       100;
    // Volume and file index name a file whatever name or hard link it was opened by.
    State.Identity = {Info.dwVolumeSerialNumber,
                      (std::uint64_t{Info.nFileIndexHigh} << 32) | Info.nFileIndexLow};
    return true;
}

std::int64_t CurrentOffset(int Fd) noexcept {
    LARGE_INTEGER Zero{}, Here{};
    return ::SetFilePointerEx(HandleOf(Fd), Zero, &Here, FILE_CURRENT) ? Here.QuadPart : -1;
}

bool ByteAt(const TFdStream &File, std::int64_t Offset, int &Error) noexcept {
    std::uint8_t Probe = 0;
    Error = 0;
    return File.ReadAt(&Probe, 1, Offset) > 0;
}

} // namespace velmora::cli
