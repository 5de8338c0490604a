#pragma once
// The program's own terminal output: stderr, and whether it is a terminal; what stdio holds of stdout.

#include <string_view>

namespace velmora::cli {

bool StderrIsTerminal() noexcept;
// Writes all of Text to stderr, or as much as can be written; a message that can't be shown is no
// reason to fail.
void WriteStderr(std::string_view Text) noexcept;
// Flushes what stdio holds for standard output (the help and version texts): 0, or the system's
// reason it could not be written.
int FlushStdout() noexcept;

} // namespace velmora::cli
