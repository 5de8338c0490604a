#pragma once
// The program's own failures, each carrying the exit status it ends the program with.

#include "ExitCodes.h"

#include <stdexcept>
#include <string>

namespace velmora::cli {

class ECliError : public std::runtime_error {
public:
    ECliError(TExitCode Code, const std::string &Message) : std::runtime_error(Message), FCode(Code) {}
    TExitCode Code() const noexcept { return FCode; }

private:
    TExitCode FCode;
};

// A usage error also points at --help.
class EUsageError : public ECliError {
public:
    explicit EUsageError(const std::string &Message) : ECliError(ExitUsage, Message) {}
};

class ECancelled : public ECliError {
public:
    ECancelled() : ECliError(ExitCancelled, "Cancelled.") {}
};

// Standard output's reader went away (a closed pipe, "| head"): the normal end of a pipeline, which
// ends the program as any error does, cleaning up, but without a word.
class EReaderGone : public ECliError {
public:
    EReaderGone() : ECliError(ExitReaderGone, "The reader of standard output went away.") {}
};

// "<What>: <the system's words for Error>.", Error being the system's own code (errno on POSIX,
// GetLastError's on Windows), worded as every program here words it.
std::string WithSystemError(const std::string &What, int Error);

// A write that failed with Error: EReaderGone for a reader that went away (a broken pipe), otherwise
// the file error "<Cannot>: <reason>.".
[[noreturn]] void ThrowWriteError(const std::string &Cannot, int Error);

} // namespace velmora::cli
