#pragma once
// Ctrl-C, SIGTERM and SIGHUP only raise a flag; the work in progress sees it at its next step, ends,
// and removes what it had begun to write.

#include <functional>
#include <thread>

namespace velmora::cli {

void InstallCancelHandlers();
bool CancelRequested() noexcept;

// A thread of the program's own that never takes a signal, so every signal reaches the main thread.
// Raises std::system_error when no thread can be had.
std::thread StartThreadWithoutSignals(std::function<void()> Body);

} // namespace velmora::cli
