#pragma once
// The program's own terminal output: stderr, and whether it is a terminal.

#include <string_view>

namespace velmora::cli {

bool StderrIsTerminal() noexcept;
// Writes all of Text to stderr, or as much as can be written; a message that can't be shown is no
// reason to fail.
void WriteStderr(std::string_view Text) noexcept;

} // namespace velmora::cli
