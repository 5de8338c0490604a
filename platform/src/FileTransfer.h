#pragma once
// Writes of a file stream that run on a thread of their own, so that the system's work for each write
// (copying into the page cache, allocating blocks) overlaps the caller's work on the next chunk instead
// of following it. It knows the file only through a positional write handed in by the system's file
// stream, so it holds nothing system-specific.
//
// Reads get no such thread: reading ahead into blocks swaps the system's copy out of the page cache for
// a copy of ours out of the blocks, and measured, it made encryption slower rather than faster.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::detail {

// Blocks this large, at most this many in memory (2 MiB). Blocks that stay small keep the
// hand-over in the processor's caches.
inline constexpr std::size_t TransferBlockSize = 256 * 1024;
inline constexpr int TransferBlockCount = 8;

// Starts Body on a new thread that takes no signals, so that a signal meant for the caller's thread
// (a terminal's Ctrl-C, say) still reaches it. Defined by the system's file stream.
std::thread StartTransferThread(std::function<void()> Body);

// Block memory, aligned to a page.
struct TFreeBlock {
    void operator()(std::uint8_t *Block) const noexcept;
};
using TBlockData = std::unique_ptr<std::uint8_t[], TFreeBlock>;

struct TTransferBlock {
    TBlockData Data;
    std::size_t Start = 0; // where the bytes begin in Data
    std::int64_t Offset = 0;
    std::size_t Length = 0;

    std::uint8_t *Bytes() const noexcept { return Data.get() + Start; }
};

// Writes taken now reach the file later, in order, each at its own offset.
class TWriteBehind {
public:
    // Writes Length bytes at Offset completely; returns 0 or the system's error code.
    using TWriter = std::function<int(const std::uint8_t *Data, std::size_t Length, std::int64_t Offset)>;

    explicit TWriteBehind(TWriter Writer);
    // Writes what was taken, then stops: bytes a caller wrote reach the file on every way out.
    ~TWriteBehind();
    TWriteBehind(const TWriteBehind &) = delete;
    TWriteBehind &operator=(const TWriteBehind &) = delete;

    // Takes Count bytes meant for Offset on. False, taking nothing, once any earlier write failed.
    bool Write(const void *Buffer, std::size_t Count, std::int64_t Offset);
    // Waits until everything taken so far reached the file; the first failure's error code, 0 if none.
    int Drain();

private:
    void Loop();
    void Submit();
    void Record(int Error);

    TWriter FWriter;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TBlockData> FFree;
    std::deque<TTransferBlock> FQueue;
    bool FBusy = false;
    bool FStop = false;
    int FError = 0;
    TTransferBlock FFilling; // the caller's thread only
    std::thread FThread;     // last: started once everything it uses exists
};

} // namespace velmora::detail
