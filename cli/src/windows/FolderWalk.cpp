#include "FolderWalk.h"

#include "platform/UnicodeString.h"

#include <windows.h>

#include <string>

namespace velmora::cli {

bool IsLink(const std::string &Name) noexcept {
    try {
        const UnicodeString Wide = Utf8ToUnicode(Name);
        const DWORD Attributes = ::GetFileAttributesW(std::wstring(Wide.begin(), Wide.end()).c_str());
        return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    } catch (...) {
        return false;
    }
}

int SyncFolder(const std::string &) noexcept {
    // A folder's entries are written through by the file system here; there is no call to sync them.
    return 0;
}

} // namespace velmora::cli
