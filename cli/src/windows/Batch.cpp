/*
 * Counts the processors this process may use and deletes files by UTF-8 name.
 */
#include "Batch.h"

#include "platform/UnicodeString.h"

#include <windows.h>

#include <bitset>
#include <string>
#include <thread>

namespace velmora::cli {

unsigned UsableCores() noexcept {
    DWORD_PTR Process = 0;
    DWORD_PTR System = 0;
    // Each set bit is one allowed processor, so mask 0x0B gives 3. A zero mask or a failed call
    // falls back to the hardware count, and at least 1 is returned.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &Process, &System) && Process != 0)
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(Process).count());
    const unsigned All = std::thread::hardware_concurrency();
    return All > 0 ? All : 1;
}

int RemoveFile(const std::string &Name) noexcept {
    try {
        const UnicodeString Wide = Utf8ToUnicode(Name);
        return ::DeleteFileW(std::wstring(Wide.begin(), Wide.end()).c_str())
                   ? 0
                   : static_cast<int>(::GetLastError());
    } catch (...) {
        // Converting the name can throw, which noexcept would turn into termination.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace velmora::cli
