#pragma once
// Ctrl-C, SIGTERM and SIGHUP only raise a flag; the work in progress sees it at its next step, ends,
// and removes what it had begun to write. Every wait for outside input ends on them too.

#include "platform/NativeFile.h"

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

} // namespace velmora::cli
