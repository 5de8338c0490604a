#pragma once
// The program's own terminal and standard streams: stderr, whether a handle is a terminal, what stdio
// holds of stdout, and handles of the program's own on standard input and output.

#include "platform/NativeFile.h"

#include <string_view>

namespace velmora::cli {

bool StderrIsTerminal() noexcept;
// Writes all of Text to stderr, or as much as can be written; a message that can't be shown is no
// reason to fail.
void WriteStderr(std::string_view Text) noexcept;
// Flushes what stdio holds for standard output (the help and version texts): 0, or the system's
// reason it could not be written.
int FlushStdout() noexcept;

// A handle of its own on standard input or output, so that closing it leaves the stream alone; binary
// where the system has a text mode. 0, or the system's reason there is none.
enum class TStandardStream { Input, Output };
int DuplicateStandardStream(TStandardStream Which, native::TFileHandle &Copy) noexcept;

// Whether Handle is a terminal (a console on Windows).
bool IsTerminal(native::THandle Handle) noexcept;

// Whether a transfer that failed with Error may be tried again: a standard stream that whoever shares
// it left non-blocking.
bool MayRetry(int Error) noexcept;

} // namespace velmora::cli
