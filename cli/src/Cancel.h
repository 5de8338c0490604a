#pragma once
// Ctrl-C, SIGTERM and SIGHUP only raise a flag; the work in progress sees it at its next step, ends,
// and removes what it had begun to write.

namespace velmora::cli {

void InstallCancelHandlers();
bool CancelRequested() noexcept;

} // namespace velmora::cli
