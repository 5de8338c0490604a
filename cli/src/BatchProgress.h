#pragma once
// The progress of a many-file run on one line: files done of all, bytes, rate and time left. Workers
// report from their threads; messages about single files go through here too, so that each stands on
// a line of its own and the progress line is drawn again below it.

#include "Progress.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace velmora::cli {

class TBatchProgress {
public:
    // Enabled: whether the line is shown (messages always are). Verb: "Encrypting", "Decrypting".
    TBatchProgress(bool Enabled, std::string Verb, std::size_t Files, std::int64_t Bytes);
    TBatchProgress(const TBatchProgress &) = delete;
    TBatchProgress &operator=(const TBatchProgress &) = delete;

    // Any thread: Delta more bytes of input done.
    void AddBytes(std::int64_t Delta);
    // Any thread: one more file ended, however.
    void FileEnded();
    // Any thread: "velmora-cli: Message" on stderr.
    void Say(const std::string &Message);
    void Clear();

private:
    using TClock = std::chrono::steady_clock;
    void Redraw(bool Now); // with FLock held

    std::mutex FLock;
    TProgressLine FLine;
    const bool FEnabled;
    const std::string FVerb;
    const std::size_t FFiles;
    const std::int64_t FBytes;
    std::atomic<std::int64_t> FBytesDone{0};
    std::atomic<std::size_t> FFilesDone{0};
    const TClock::time_point FStart;
    TClock::time_point FLastShown;
};

} // namespace velmora::cli
