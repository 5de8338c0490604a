/*
 * Answers system questions for batch work: usable processors, whether a name is a link, and file
 * removal. Names arrive as UTF-8 and pass through Wide, whose exceptions are caught by its
 * noexcept callers.
 */
#include "BatchSystem.h"

#include "platform/UnicodeString.h"

#include <windows.h>

#include <bitset>
#include <string>
#include <thread>

namespace velmora::cli {

unsigned UsableCores() noexcept {
    DWORD_PTR Process = 0;
    DWORD_PTR System = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &Process, &System) && Process != 0)
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(Process).count());
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned All = std::thread::hardware_concurrency();
    return All > 0 ? All : 1;
}

namespace {

std::wstring Wide(const std::string &Utf8) {
    const UnicodeString Text = Utf8ToUnicode(Utf8);
    return std::wstring(Text.begin(), Text.end());
}

} // namespace

bool IsLink(const std::string &Name) noexcept {
    try {
        const DWORD Attributes = ::GetFileAttributesW(Wide(Name).c_str());
        // The failure value has all bits set, so without the first test a missing file would pass
        // for a link.
        return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    } catch (...) {
        return false;
    }
}

int RemoveFile(const std::string &Name) noexcept {
    try {
        return ::DeleteFileW(Wide(Name).c_str()) ? 0 : static_cast<int>(::GetLastError());
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace velmora::cli
