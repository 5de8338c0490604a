#pragma once
// The temporary file written on a thread of its own, so that the kernel's work for each write (copying
// into the page cache, allocating blocks) overlaps the cipher's work on the next chunk instead of
// following it. What the library sees is exactly a file: every operation but Write first waits for
// the writes before it, and a failed write fails the next Write or the final Flush.

#include "FdStream.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::cli {

class TWriteBehindStream final : public TStream {
public:
    // Blocks of this size, at most this many in memory: 2 MiB in all. Blocks that stay small keep the
    // hand-over in the processor's caches; larger ones made the time swing by half (measured).
    static constexpr std::size_t BlockSize = 256 * 1024;
    static constexpr int BlockCount = 8;

    // File must outlive this stream. Writes go to File's descriptor at their own offsets.
    explicit TWriteBehindStream(TFdStream &File);
    // Stops the thread; blocks not yet written are dropped, as on every failure path.
    ~TWriteBehindStream() override;
    TWriteBehindStream(const TWriteBehindStream &) = delete;
    TWriteBehindStream &operator=(const TWriteBehindStream &) = delete;

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t Value) override;

    // Waits until every write so far has reached the file; raises EWriteError if any failed.
    void Flush() override;
    // The system's reason for the first failed write, 0 if none.
    int LastError() const;
    // Bytes that reached the file so far.
    std::int64_t BytesWritten() const;

private:
    struct TBlock {
        std::unique_ptr<std::uint8_t[]> Data;
        std::int64_t Offset = 0;
        std::size_t Length = 0;
    };

    void WriterLoop();
    // Hands the block being filled to the writer.
    void Submit();
    // Writes one block in the calling thread; returns the error, 0 on success.
    int WriteBlock(const TBlock &Block) const;

    TFdStream &FFile;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::unique_ptr<std::uint8_t[]>> FFree;
    std::deque<TBlock> FQueue;
    bool FWriting = false;
    bool FStop = false;
    int FError = 0;
    std::int64_t FWritten = 0;
    TBlock FFilling; // touched by the caller's thread only
    std::int64_t FPosition = 0;
    std::thread FWriter; // last: started after everything it uses exists
};

} // namespace velmora::cli
