#pragma once
// INPUT: a regular file by name, or standard input for "-". What is not a regular file (a pipe, a
// terminal) is copied into an unnamed temporary file first, because the library needs the size
// before the first byte; memory stays flat whatever the size.

#include "FdStream.h"
#include "FileIdentity.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora::cli {

struct TInput {
    std::unique_ptr<TFdStream> Stream; // at the position the data starts
    std::string Label;                 // for messages: INPUT "name", or standard input
    std::optional<TFileIdentity> Identity;
    std::int64_t Start = 0; // where the data starts
    std::int64_t Size = 0;  // bytes from Start to the end, as found when opened
    bool Regular = true;    // false for a pipe or terminal, which is read once, forward
    std::int64_t ModifiedNs = 0;
};

// Raises ECliError (file error) for a missing or unreadable file, or one that is not regular.
TInput OpenInput(const std::string &Name);

// After the work: the input must be at its end and unchanged in size and time. Raises ECliError (file
// error) saying that INPUT changed while it was read, or why it could not be read.
void CheckInputUnchanged(const TInput &Input);

// The message for a read that failed or ended early.
std::string ReadFailure(const TInput &Input);

} // namespace velmora::cli
