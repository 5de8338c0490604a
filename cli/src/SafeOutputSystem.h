#pragma once
// What each system's backend gives StandardOutput.cpp, which chooses the output and runs standard output
// the same way everywhere.

#include "FdStream.h"
#include "FileIdentity.h"
#include "SafeOutput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora::cli {

// OUTPUT as a named file, with OpenOutput's checks.
std::unique_ptr<TOutput> OpenFileOutput(const std::string &Name, const std::optional<TFileIdentity> &Input,
                                        bool Force);

// What standard output is, from one look: 0, or the system's reason it can't be written. Makes it
// binary where the system has a text mode. Identity: a regular file's, none for anything else.
struct TStandardOutputState {
    bool Terminal = false;
    std::optional<TFileIdentity> Identity;
};
int InspectStandardOutput(TStandardOutputState &State) noexcept;

// Moves up to Count bytes of From at Offset to standard output inside the system, without a copy
// through this process: the count moved, or 0 and the reason in Error; -1 where the system can't do
// that for these two, and the caller copies them itself.
std::int64_t CopyInSystem(const TFdStream &From, std::int64_t Offset, std::int64_t Count,
                          int &Error) noexcept;

// Whether a write that failed with Error may be tried again (standard output left non-blocking).
bool MayRetryWrite(int Error) noexcept;

} // namespace velmora::cli
