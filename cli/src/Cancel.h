#pragma once
// Ctrl-C, SIGTERM and SIGHUP only raise a flag; the work in progress sees it at its next step, ends,
// and removes what it had begun to write. Every wait for outside input ends on them too.

#include "platform/NativeFile.h"

#include <atomic>

namespace velmora::cli {

// Also lets a closed pipe and a file size limit fail the write in question, with its reason, rather
// than end the program without a word.
void InstallCancelHandlers();
// SIGQUIT cancels as well: for as long as a temporary file has a name that must be removed.
void CancelOnQuitToo();
bool CancelRequested() noexcept;

// Waits until Handle has bytes to read, however long; raises ECancelled when a cancel signal arrives
// before or during the wait. Raises ECliError (file error) with the system's reason when the wait fails.
void WaitUntilReadable(native::THandle Handle);

// The same wait for a thread other than the one a cancel signal lands in, which Stop ends from any
// thread. One at a time in the process.
class TArrivalWait {
public:
    TArrivalWait() = default;
    TArrivalWait(const TArrivalWait &) = delete;
    TArrivalWait &operator=(const TArrivalWait &) = delete;

    // Gets what the wait needs from the system; false when it can't be had, and then the bytes are
    // waited for where the signals land instead.
    bool Prepare() noexcept;
    // True once Handle has bytes or its end (or the wait itself failed, which the read then reports);
    // false on a cancel signal or after Stop.
    bool Wait(native::THandle Handle) noexcept;
    void Stop() noexcept;

private:
    std::atomic<bool> FStopped{false};
};

} // namespace velmora::cli
