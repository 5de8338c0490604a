#include "Input.h"

#include "platform/UnicodeString.h"

#include <windows.h>

namespace velmora::cli {

int OpenForReading(const std::string &Name, bool OthersMayWrite, native::TFileHandle &File) noexcept {
    try {
        const UnicodeString Wide = Utf8ToUnicode(Name);
        // Others may read it meanwhile; an input nobody may write, so it can't change under the work.
        const HANDLE Opened =
            ::CreateFileW(reinterpret_cast<const wchar_t *>(Wide.c_str()), GENERIC_READ,
                          FILE_SHARE_READ | (OthersMayWrite ? FILE_SHARE_WRITE : 0), nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | (OthersMayWrite ? 0 : FILE_FLAG_SEQUENTIAL_SCAN), nullptr);
        if (Opened == INVALID_HANDLE_VALUE)
            return static_cast<int>(::GetLastError());
        File = native::TFileHandle(reinterpret_cast<native::THandle>(Opened));
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// The file was opened for sequential reading already.
void PrepareSequentialReading(native::THandle) noexcept {}

void PrepareStreamedRead(native::THandle, bool) noexcept {}

// A pipe or the console gives no count worth asking for: the wait looks itself.
std::int64_t BytesWaiting(native::THandle) noexcept {
    return 0;
}

bool IsPipe(native::THandle File) noexcept {
    return ::GetFileType(reinterpret_cast<HANDLE>(File)) == FILE_TYPE_PIPE;
}

} // namespace velmora::cli
