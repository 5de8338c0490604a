#pragma once
// What the Windows tests need beyond the shared test support.

#include "CliTestSupport.h"

#include <string>
#include <vector>

namespace velmora::cli::test {

// Runs to the end as RunCli does, with Input as standard input (through a pipe).
TRun RunCliWithInput(const std::vector<std::string> &Arguments, const std::string &Input);

} // namespace velmora::cli::test
