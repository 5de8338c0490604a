#pragma once
// Many files at once: encrypt or decrypt --to DIR or --in-place, with -r for folders, under one
// password, on -j workers. Each file goes through the one-file commands' own path (TransformFile), so
// it gets their every check and is written as safely; a file that fails is named with its reason and
// the others go on.

#include "CommandLine.h"
#include "ExitCodes.h"

#include <string>

namespace velmora::cli {

// The whole run; its exit status: 0 when every file was done, otherwise that of the worst failure
// (WorseOf). Raises, as a one-file command does, only for what ends the run before any file is
// worked on: a password source or --to folder that can't be used, a password refused.
TExitCode RunBatch(const TCliOptions &Options);

// Of two exit statuses, the one that says the worse: cancelled, then the crypto library, an
// authentication failure, not a container, a file error, a result whose folder could not be synced, a
// usage error, success.
TExitCode WorseOf(TExitCode A, TExitCode B) noexcept;

// What follows is each system's (posix/Batch.cpp, windows/Batch.cpp).

// How many processors this process may run on (its affinity, as taskset or a container sets it), at
// least 1.
unsigned UsableCores() noexcept;
// Removes the file Name (UTF-8): 0, or the system's reason.
int RemoveFile(const std::string &Name) noexcept;

} // namespace velmora::cli
