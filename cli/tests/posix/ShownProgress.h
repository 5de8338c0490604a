#pragma once
// What only POSIX's test runner offers: the progress line on a pseudo-terminal, a FIFO opened when the
// program reads it, and the limits a child starts with.

#include "CliTestSupport.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace velmora::cli::test {

// The program started as StartCli does, but with standard error on a pseudo-terminal, so that it
// shows its progress line as it does to a user: a test goes by what the line says, the way a user
// sees how far it is. Killed and waited for on the way out if it still runs.
class TShownProgress {
public:
    // Input, when given, becomes its standard input (the child's copy; the caller keeps its own).
    explicit TShownProgress(const std::vector<std::string> &Arguments, int Input = -1);
    ~TShownProgress();
    TShownProgress(const TShownProgress &) = delete;
    TShownProgress &operator=(const TShownProgress &) = delete;

    // Waits for the next progress line that counts bytes: the data is being written. False when the
    // program ended before it showed one.
    bool WaitForData();
    // Waits until the terminal has shown Text; false when the program ended first.
    bool WaitForText(const std::string &Text);
    // All it showed so far.
    const std::string &Shown() const noexcept { return FShown; }
    void Signal(int Signal) const;
    pid_t Pid() const noexcept { return FChild; }
    // Reads what it still shows and waits for its end; the exit status as a shell reports it.
    int Finish();

private:
    bool Pump(); // one read; false at the end of the output
    pid_t FChild = -1;
    int FMaster = -1;
    std::string FShown;
    std::size_t FLinesSeen = 0;
    bool FFinished = false;
};

// A program built with the sanitizers is not the one a user runs when resources are short: they take
// mlock for their own (it never fails), and want descriptors and address space of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool BuiltWithSanitizers = true;
#else
inline constexpr bool BuiltWithSanitizers = false;
#endif

// In a child between fork and exec: sets each of Limits (TRunOptions::Limits says how).
void ApplyLimits(const std::vector<std::pair<int, unsigned long>> &Limits) noexcept;

// Opens the FIFO for writing as soon as Child has opened it for reading, as the program does when it
// comes to read its password (after it opened INPUT and OUTPUT). -1 when Child ended first.
int OpenWhenRead(const std::string &Fifo, pid_t Child);

} // namespace velmora::cli::test
