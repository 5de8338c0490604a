#pragma once
// Temporary files on Windows. The system has no file without a name; the nearest is a file marked for
// deletion, which the system removes when its last handle closes, however the process ends.

#include "ScratchFile.h"

#include <string>

#include <windows.h>

namespace velmora::cli {

// A new hidden file ".Base.velmora-XXXXXXXX" in Folder (UTF-16), created exclusively, for this user
// only, open for reading, writing and deletion, shared with nobody. Sets Name (UTF-16). Returns
// INVALID_HANDLE_VALUE with GetLastError() set on failure.
HANDLE OpenNamedTemporary(const std::wstring &Folder, const std::wstring &Base, std::wstring &Name) noexcept;

// Marks an open file for deletion when its last handle closes, or takes the mark back. False when the
// system can't.
bool DeleteOnClose(HANDLE File, bool Delete) noexcept;

} // namespace velmora::cli
