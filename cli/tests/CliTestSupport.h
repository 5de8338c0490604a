#pragma once
// Runs the built velmora-cli as a user would and looks at what it left in a scratch folder. The same on
// every system; each has its backend (posix/CliTestSupport.cpp, windows/CliTestSupport.cpp).

#include "testsupport/Files.h"
#include "testsupport/ScratchFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::cli::test {

// A started program, as the system numbers its processes.
using TChildId = long long;

struct TRun {
    int ExitCode = -1; // the exit status, or 128 + the signal that ended it
    std::string Out;
    std::string Err;
    std::size_t OutBytes = 0; // how much came on standard output, kept or not
    long MaxRssKiB = 0;       // the program's peak memory
};

struct TRunOptions {
    // Sent through a pipe that the program sees as descriptor 3.
    std::optional<std::string> Fd3{};
    // Sent through a pipe as standard input (otherwise /dev/null).
    std::optional<std::string> Stdin{};
    // Standard input is this file, open for writing only, so that reading it fails.
    std::optional<std::string> StdinWriteOnly{};
    // Standard input: this many bytes of a fixed pattern through a pipe, for sizes not worth holding.
    std::size_t StdinZeros = 0;
    // Standard output is a pipe nobody reads: its reading end is closed before the program starts.
    bool StdoutClosed = false;
    // Standard output goes into this file (created or emptied), as "> FILE" does.
    std::optional<std::string> StdoutFile{};
    // Counted, not kept.
    bool DiscardOut = false;
    // Standard output is not open at all (POSIX), so the lowest free descriptor is 1.
    bool StdoutNotOpen = false;
    // "NAME=VALUE" set, "NAME" unset, for the program only.
    std::vector<std::string> Environment{};
    // Descriptor 3 is the writing end of a pipe instead.
    bool Fd3WriteOnly = false;
    // The program's current folder.
    std::optional<std::string> Folder{};
    // A hang guard only: the program is killed after this long (its exit code then says SIGKILL).
    int TimeoutSeconds = 120;
    // Run as this user and group (needs root).
    std::optional<std::pair<unsigned, unsigned>> RunAs{}; // user and group id (POSIX)
    // RLIMIT_FSIZE for the program, in bytes.
    std::optional<unsigned long> FileSizeLimit{};
    // Further limits for the program (POSIX): setrlimit's resource and value, soft and hard. With
    // RLIMIT_MEMLOCK, root is held to it too: the program starts without the privilege to pass it.
    std::vector<std::pair<int, unsigned long>> Limits{};
    // This copy of the program instead of the built one (for a user who cannot reach the build).
    std::optional<std::string> Program{};
};

const std::string &CliPath();

// Runs to the end in a new session without a controlling terminal, stdin from /dev/null.
TRun RunCli(const std::vector<std::string> &Arguments, const TRunOptions &Options = {});

// Starts in the same way, output discarded; FinishCli waits for it.
TChildId StartCli(const std::vector<std::string> &Arguments);
int FinishCli(TChildId Child);

// Starts with Options as RunCli does, stdout and stderr discarded; FinishCli waits for it.
TChildId StartCli(const std::vector<std::string> &Arguments, const TRunOptions &Options);

// Windows: whether the running program has its work in progress in Folder, which there is a hidden
// temporary file that the folder lists.
bool HoldsUnfinishedFile(TChildId Child, const std::filesystem::path &Folder);

// The exit status of a child as a shell reports it.
int ExitStatusOf(int WaitStatus);

// The files a test works with are the shared ones': its scratch folder (names in UTF-8), contents,
// and sizes and hashes for contents that may be large.
using velmora::testing::Digest;
using velmora::testing::FileContent;
using velmora::testing::FileDigest;
using velmora::testing::PathOfUtf8;
using velmora::testing::RandomBytes;
using velmora::testing::ResizeFile;
using velmora::testing::TScratchFolder;

// The system's words for a name that is not there, as the program quotes the system.
std::string NoSuchFileText();

} // namespace velmora::cli::test
