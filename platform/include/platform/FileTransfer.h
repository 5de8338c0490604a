#pragma once
// Transfers of a file that run on a thread of their own, so that the system's work for each transfer
// (copying to and from the page cache, allocating blocks) overlaps the caller's work on the next chunk
// instead of following it. They know the file only through the positional transfers handed in, so
// they hold nothing system-specific: TFileStream is built on them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

// Blocks this large, at most this many in memory for reading ahead (1 MiB). Blocks that stay small keep
// the hand-over in the processor's caches. Four keep the reading as far ahead as eight did (measured at
// 1 GiB, encrypt, decrypt and verify by name) for half the memory: the command line's peak stays under
// 10 MiB with a read-ahead on its pipe input too. Once all are full the reading waits until this many
// are free again, so that it is woken once for several blocks rather than for each.
inline constexpr std::size_t TransferBlockSize = 256 * 1024;
inline constexpr int TransferBlockCount = 4;
inline constexpr std::size_t ReadAheadRefill = TransferBlockCount / 2;
// Writing behind holds fewer (768 KiB: one being written, one waiting, one filling), so that a failed
// write is reported at most this far behind the caller: within eight chunks of the library's.
inline constexpr int WriteBehindBlockCount = 3;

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

    // What the destructor does with writes taken but not written yet.
    enum class TUnwritten {
        Write, // they reach the file on every way out: for a file that is kept whatever happens
        Drop,  // they are dropped, as the file is removed on every way out but a Drain that succeeded
    };

    explicit TWriteBehind(TWriter Writer, TUnwritten Unwritten = TUnwritten::Write);
    // Writes what was taken or drops it, as the constructor was told, then stops; a write in flight
    // finishes first.
    ~TWriteBehind();
    TWriteBehind(const TWriteBehind &) = delete;
    TWriteBehind &operator=(const TWriteBehind &) = delete;

    // Takes Count bytes meant for Offset on; 0, or the error code of an earlier write that failed, after
    // which nothing is written any more.
    int Write(const void *Buffer, std::size_t Count, std::int64_t Offset);
    // Waits until everything taken so far reached the file; the first failure's error code, 0 if none.
    int Drain();
    // The first failure's error code, 0 if none so far.
    int Error() const;
    // Bytes that reached the file so far.
    std::int64_t Written() const;

private:
    void Loop();
    void Submit();
    void Record(int Error, std::size_t Length);

    TWriter FWriter;
    TUnwritten FUnwritten;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TBlockData> FFree;
    std::deque<TTransferBlock> FQueue;
    bool FBusy = false;
    bool FStop = false;
    int FError = 0;
    std::int64_t FWritten = 0;
    TTransferBlock FFilling; // the caller's thread only
    std::thread FThread;     // last: started once everything it uses exists
};

// Reads the file ahead of the caller from wherever the caller reads, block by block.
class TReadAhead {
public:
    // Reads up to Length bytes at Offset; the count (0 at the end) or -1 on a failure.
    using TReader = std::function<std::int64_t(std::uint8_t *Data, std::size_t Length, std::int64_t Offset)>;

    explicit TReadAhead(TReader Reader);
    ~TReadAhead();
    TReadAhead(const TReadAhead &) = delete;
    TReadAhead &operator=(const TReadAhead &) = delete;

    // Up to Count bytes at Offset, as a plain read would give them: 0 at the end, -1 on a failure.
    std::int64_t Read(void *Buffer, std::size_t Count, std::int64_t Offset);
    // As Read, but Bytes is pointed at the bytes where they lie in the block read ahead instead of a
    // copy of them being made: they stay there until the next call. 0 without a reading thread.
    std::int64_t Lend(const std::uint8_t *&Bytes, std::size_t Count, std::int64_t Offset);
    // Starts reading at Offset now, as a Read there would, unless the reading is there already.
    void Start(std::int64_t Offset);
    // Forgets everything read ahead; for after the file changed.
    void Reset();

private:
    void Loop();
    // Moves the reading to Offset (-1: nowhere) and drops what was read ahead; a read in flight is
    // dropped when it returns. Called with FLock held.
    void Restart(std::int64_t Offset);
    // Up to Count bytes at Offset from the front block, waiting for it: their count (0 at the end, -1
    // on a failure), taken as handed out. Called with Guard holding FLock.
    std::int64_t Take(std::unique_lock<std::mutex> &Guard, const std::uint8_t *&Bytes, std::size_t Count,
                      std::int64_t Offset);
    // Frees the front block, every byte of which was handed out. Called with FLock held.
    void ReleaseFront();

    TReader FReader;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TBlockData> FFree;
    std::deque<TTransferBlock> FReady;
    std::int64_t FNext = -1;       // where the thread reads next; -1 while nothing is wanted
    std::int64_t FExpected = -1;   // where the caller's next read starts when it follows the last one
    std::size_t FConsumed = 0;     // bytes of FReady.front() already handed out
    std::uint64_t FGeneration = 0; // counts restarts, so a block read for an old place is dropped
    bool FEnd = false;             // the thread reached the end or failed; no more blocks until a restart
    bool FFailed = false;          // ... and it was a failure
    bool FLent = false;            // FReady.front() was lent to its end, and is freed at the next call
    bool FStop = false;
    std::thread FThread; // last
};

} // namespace velmora
