#pragma once
// Stream kinds for the tests: one that fails after N bytes and records what was done to it, and one
// that reports any size without holding the bytes.

#include "platform/Streams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

// A memory stream that fails reads and writes once a byte budget is spent (transferring the bytes up to
// it, as a device that fills up does), can refuse to be resized, and records every write.
class TFailingStream : public TMemoryStream {
public:
    struct TWrite {
        std::int64_t Offset;
        std::int64_t Count;
    };

    std::int64_t ReadLimit = -1;  // bytes that can still be read in all; -1: no limit
    std::int64_t WriteLimit = -1; // bytes that can still be written in all; -1: no limit
    bool FailSetSize = false;
    std::vector<std::string> *EventLog = nullptr; // gets "read <offset> <count>" per read when set

    std::vector<TWrite> Writes;
    std::vector<std::int64_t> SizesSet;

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *Buffer, std::int64_t Count) override;
    void SetSize(std::int64_t Value) override;

    std::int64_t BytesWritten() const;
};

// A memory stream whose FailingWrite-th Write (counting from 1) fails, at once (Write moves nothing) or,
// Deferred, the way a file written behind fails: the write is taken but never lands, and only the next
// Write, SetSize or Flush says so. Either way nothing lands after it, and a resize still resizes.
class TFailingWriteStream : public TMemoryStream {
public:
    int FailingWrite = 0; // 0: none fails
    bool Deferred = false;
    int WritesSeen = 0;

    std::int64_t Write(const void *Buffer, std::int64_t Count) override;
    void SetSize(std::int64_t Value) override;
    void Flush() override;

private:
    bool FFailed = false;
};

// Reports Size as told and holds only its first bytes (Content); reading past them gives zeros, and
// writes and resizes are recorded, not stored. Proves size limits without a 64 GiB stream.
class TReportedSizeStream : public TStream {
public:
    TReportedSizeStream(std::int64_t ReportedSize, std::vector<std::uint8_t> Content = {})
        : FSize(ReportedSize), FContent(std::move(Content)) {}

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return FSize; }
    void SetSize(std::int64_t Value) override;

    std::vector<std::int64_t> SizesSet;
    std::int64_t BytesWritten = 0;

private:
    std::int64_t FSize;
    std::vector<std::uint8_t> FContent;
    std::int64_t FPosition = 0;
};

// A stream that only goes forward, as a pipe: reads hand out Content at most Piece bytes at a time and
// raise EReadError once FailAfter bytes were read (when set); writes are kept in Written. Seek, Size
// and SetSize raise and are counted in Refused; reads after the one that said the end are counted too.
class TPipeStream : public TStream {
public:
    explicit TPipeStream(std::vector<std::uint8_t> Content = {}) : FContent(std::move(Content)) {}

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t Value) override;

    std::size_t BytesRead() const noexcept { return FRead; }

    std::int64_t Piece = 4093;
    std::int64_t FailAfter = -1;
    std::vector<std::uint8_t> Written;
    int Refused = 0;
    int ReadsAfterEnd = 0;

private:
    std::vector<std::uint8_t> FContent;
    std::size_t FRead = 0;
    bool FEnded = false;
};

// A memory stream holding Bytes, at position 0.
void Fill(TMemoryStream &Stream, const std::vector<std::uint8_t> &Bytes);
std::vector<std::uint8_t> Contents(TMemoryStream &Stream);

} // namespace velmora::testing
