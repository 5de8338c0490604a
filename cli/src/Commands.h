#pragma once
// The three commands. Each checks everything it can before asking for the password and before the
// costly key derivation, so a call that must fail fails at once.

#include "CommandLine.h"

namespace velmora::cli {

void RunEncrypt(const TCliOptions &Options);
void RunDecrypt(const TCliOptions &Options);
void RunVerify(const TCliOptions &Options);

} // namespace velmora::cli
