#pragma once
// The temporary file written behind, on the run-time layer's engine, so that the kernel's work for
// each write overlaps the cipher's work on the next chunk. What the library sees is exactly a file:
// every operation but Write first waits for the writes before it, and a failed write fails the next
// Write or the final Flush.

#include "FdStream.h"

#include "platform/FileTransfer.h"

#include <cstddef>
#include <cstdint>

namespace velmora::cli {

class TWriteBehindStream final : public TStream {
public:
    static constexpr std::size_t BlockSize = TransferBlockSize;

    // File must outlive this stream. Writes go to File's descriptor at their own offsets.
    explicit TWriteBehindStream(TFdStream &File);
    // Blocks not yet written are dropped: the file is removed on every way out but a Flush that
    // succeeded.
    ~TWriteBehindStream() override = default;

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t Value) override;

    // Waits until every write so far has reached the file; raises EWriteError if any failed.
    void Flush() override;
    // The system's reason for the first failed write, 0 if none.
    int LastError() const { return FWriter.Error(); }
    // Bytes that reached the file so far.
    std::int64_t BytesWritten() const { return FWriter.Written(); }

private:
    TFdStream &FFile;
    std::int64_t FPosition;
    TWriteBehind FWriter; // last: its thread starts once everything it uses exists
};

} // namespace velmora::cli
