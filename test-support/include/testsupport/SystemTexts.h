#pragma once
// What each system says for the failures the shared tests provoke, and how it writes a folder's full
// name: the messages quote the system's own texts, so only these differ between systems. Each system's
// file (src/posix/SystemTexts.cpp, src/windows/SystemTexts.cpp) holds its words.

#include <filesystem>
#include <string>

namespace velmora::testing {

enum class TSystemFailure { FileNotFound, PathNotFound, Folder, SharingViolation };

std::string SystemText(TSystemFailure Failure);

// The device that takes every write and keeps nothing: /dev/null, NUL.
std::string NullDeviceName();

// The full name an open error gives for the folder Folder, opened as ".".
std::string FullFolderName(const std::filesystem::path &Folder);

} // namespace velmora::testing
