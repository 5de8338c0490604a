#pragma once
// Temporary files on this system.

#include "ScratchFile.h"

#include <string>

namespace velmora::cli {

// A new file with no name in the folder FolderFd (O_TMPFILE), readable and writable by the owner only.
// -1 with errno when the file system can't make one.
int OpenUnnamedTemporary(int FolderFd) noexcept;

// A new file with a hidden name ".Base.velmora-XXXXXX" in FolderFd, created exclusively, owner only.
// Returns the descriptor and sets Name; -1 with errno on failure.
int OpenNamedTemporary(int FolderFd, const std::string &Base, std::string &Name) noexcept;

} // namespace velmora::cli
