#pragma once
// INPUT, opened for reading as the window opens it.

#include "FileIdentity.h"

#include "platform/Streams.h"

#include <memory>
#include <string>

namespace velmora::cli {

struct TInput {
    std::unique_ptr<TStream> Stream;
    TFileIdentity Identity;
};

// Only a regular file: anything else has no size to work from. Raises ECliError.
TInput OpenInput(const std::string &Name);

} // namespace velmora::cli
