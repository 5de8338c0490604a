#pragma once
// Scratch files, for data the program keeps only while it runs; each system provides these.

#include <string>

namespace velmora::cli {

// The folder for temporary files, in UTF-8: $TMPDIR, else /tmp; on Windows GetTempPathW's, without a
// closing backslash.
std::string TemporaryFolder();

// An owner-only file in TemporaryFolder() that goes when it is closed: one with no name, or, where
// that can't be had, one removed at once or marked for deletion. Returns its descriptor. Raises
// ECliError (file error) saying what it was for.
int OpenScratchFile(const std::string &Purpose);

} // namespace velmora::cli
