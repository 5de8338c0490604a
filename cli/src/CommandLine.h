#pragma once
// The command line: one command, its files, where the password comes from, and the switches.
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
    // Many files at once (encrypt and decrypt): the results go into ToFolder, or beside each file, which
    // they replace (InPlace). Files holds the names given; Input and Output stay empty.
    std::vector<std::string> Files;
    std::optional<std::string> ToFolder;
    bool InPlace = false;
    bool Recursive = false;
    std::optional<unsigned> Jobs; // files worked on at once; the usable cores when not given

    bool ManyFiles() const noexcept { return ToFolder || InPlace; }
};

// The most files worked on at once, which bounds the memory a run takes.
inline constexpr unsigned MaxJobs = 32;

// Raises EUsageError. Its messages name options but never repeat an argument's value, so a password
// typed by mistake where an option or file name was expected does not reach the screen.
TCliOptions ParseCommandLine(const std::vector<std::string> &Arguments);

const char *UsageText();
const char *HelpText();

} // namespace velmora::cli
