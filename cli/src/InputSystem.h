#pragma once
// What each system's backend gives InputFile.cpp, which runs INPUT the same way everywhere: the flow,
// the checks and every message are there; here are the system calls. Errors are the system's codes.

#include "FdStream.h"
#include "FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora::cli {

enum class TInputKind { Regular, Stream, Folder };

// A descriptor of its own for standard input, so that closing it leaves descriptor 0 alone; -1 and
// the reason in Error when there is none.
int DuplicateStandardInput(int &Error) noexcept;

// Whether Name, looked at before it is opened, is something other than a regular file (opening a
// FIFO or a device can block or act).
bool NamesNoRegularFile(const std::string &Name);

// Name opened for reading only, without blocking on a FIFO, and where the system allows it so that
// nobody writes it meanwhile; -1 and the reason in Error when it can't be.
int OpenInputFile(const std::string &Name, int &Error);

// A regular file about to be read once from start to end: blocking reads, a read-ahead for it.
void PrepareSequentialReading(int Fd) noexcept;

// What an open descriptor reads and, for a regular file, its size, time and identity, all from one
// look (a file that changes between two looks would pass for unchanged); false and the reason in
// Error when the system can't tell.
struct TFileState {
    TInputKind Kind = TInputKind::Stream;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0; // last write, in nanoseconds
    TFileIdentity Identity;
};
bool StateOf(int Fd, TFileState &State, int &Error) noexcept;

// Where the descriptor stands, or -1.
std::int64_t CurrentOffset(int Fd) noexcept;

// Whether a byte is there at Offset of the file; false with Error 0 at its end.
bool ByteAt(const TFdStream &File, std::int64_t Offset, int &Error) noexcept;

} // namespace velmora::cli
