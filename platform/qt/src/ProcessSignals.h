#pragma once
// What a window program does with the system's signals, set once at start-up by TApplication.

namespace velmora {

// A write past the file size limit (ulimit -f) then fails with EFBIG and is reported like any other
// failed write, instead of the signal killing the program with the window and without a word.
void IgnoreFileSizeSignal() noexcept;

} // namespace velmora
