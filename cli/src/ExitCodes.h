#pragma once
// What a script can tell from velmora-cli's exit status.

namespace velmora::cli {

enum TExitCode : int {
    ExitSuccess = 0,
    ExitUsage = 1, // the call itself is wrong: options, arguments, password input, same file, existing output
    ExitAuthentication = 2, // wrong password or modified data
    ExitNotContainer = 3,   // not a container, truncated, or too large to be one
    ExitFileError = 4,      // a file could not be opened, read, written or renamed
    ExitInternal = 5,       // the crypto library failed or could not be loaded
    ExitNotDurable = 6,     // OUTPUT is new and complete, but a power cut may still lose its name
    ExitCancelled = 130,    // Ctrl-C, SIGTERM or SIGHUP
    ExitReaderGone = 141,   // standard output's reader went away: 128 + SIGPIPE, as a shell shows it
};

} // namespace velmora::cli
