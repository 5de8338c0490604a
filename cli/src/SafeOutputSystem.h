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

// Standard output may take the result: it is there, no terminal, and not INPUT. Raises ECliError.
void CheckStandardOutput(const std::optional<TFileIdentity> &Input);

// Copies the first Bytes of the authenticated result in From to standard output; ends on a cancel
// signal. Raises ECliError, with CopyError set to the system's reason where the writing failed.
void CopyToStandardOutput(const TFdStream &From, std::int64_t Bytes, int &CopyError);

} // namespace velmora::cli
