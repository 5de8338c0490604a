#pragma once
// Temporary files on this system.

#include <string>

namespace velmora::cli {

// A new file with no name in the folder FolderFd (O_TMPFILE), readable and writable by the owner only.
// -1 with errno when the file system can't make one.
int OpenUnnamedTemporary(int FolderFd) noexcept;

// A new file with a hidden name ".Base.velmora-XXXXXX" in FolderFd, created exclusively, owner only.
// Returns the descriptor and sets Name; -1 with errno on failure.
int OpenNamedTemporary(int FolderFd, const std::string &Base, std::string &Name) noexcept;

// The folder for temporary files: $TMPDIR, else /tmp.
std::string TemporaryFolder();

// An owner-only file with no name in TemporaryFolder(); where that file system can't make one, a
// named file removed at once. Raises ECliError (file error) saying what it was for.
int OpenScratchFile(const std::string &Purpose);

} // namespace velmora::cli
