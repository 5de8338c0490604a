#pragma once
// What a failure means to the user: its message and the exit status it stands for. One place, so that
// a file of many fails with the words and the status it would have failed with alone.

#include "ExitCodes.h"

#include <string>

namespace velmora::cli {

struct TFailure {
    TExitCode Code = ExitInternal;
    std::string Message;
};

// The exception being handled, as a failure. Call it only inside a catch block.
TFailure CurrentFailure();

} // namespace velmora::cli
