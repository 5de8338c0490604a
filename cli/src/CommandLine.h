#pragma once
// The command line: one command, its files, where the password comes from, and two switches.
// There is deliberately no way to give the password itself as an argument.

#include <optional>
#include <string>
#include <vector>

namespace velmora::cli {

enum class TCommand { Encrypt, Decrypt, Verify, Help, Version };

struct TCliOptions {
    TCommand Command = TCommand::Help;
    std::string Input;
    std::string Output; // empty for verify
    std::optional<std::string> PasswordFile;
    std::optional<int> PasswordFd;
    bool Force = false;
    bool Quiet = false;
    bool Verbose = false; // says on stderr what the program could not do as it would (a memory lock)
};

// Raises EUsageError. Its messages name options but never repeat an argument's value, so a password
// typed by mistake where an option or file name was expected does not reach the screen.
TCliOptions ParseCommandLine(const std::vector<std::string> &Arguments);

const char *UsageText();
const char *HelpText();

} // namespace velmora::cli
