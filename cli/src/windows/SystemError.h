#pragma once
// Windows' error codes as the errno values the program's messages and exit codes are built on.

namespace velmora::cli {

// The nearest errno value for a GetLastError() code; EIO for anything without one.
int ErrnoOf(unsigned long Code) noexcept;

} // namespace velmora::cli
