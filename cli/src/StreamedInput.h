#pragma once
// INPUT read once from where it is to its end, as the one-pass operations take it: a pipe or a
// terminal, which has no size, or a file whose container goes to standard output. Nothing is copied
// to disk first.

#include "FdStream.h"

#include "AES256Container.h"

#include <cstdint>
#include <string>

namespace velmora::cli {

// Read returns 0 only at the end. A failed read raises ECliError (file error): Cannot read Label,
// with the system's reason; a cancel signal while waiting for bytes raises ECancelled. It neither
// seeks nor has a size.
class TStreamedInput final : public TStream {
public:
    // Inner must outlive this stream. Arriving: bytes come when they come (a pipe, a terminal), so
    // each read first waits for them in a way a cancel signal ends.
    TStreamedInput(TFdStream &Inner, std::string Label, bool Arriving);

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t) override;

    // Reads up to Count bytes (at most PeekLimit, the smallest container) now, to its end if it ends
    // first, and gives them to the reads that follow: the container's head is checked before the
    // password is asked for.
    static constexpr int PeekLimit = AES256ContainerOverhead;
    int Peek(std::uint8_t *Head, int Count);

    std::int64_t BytesRead() const noexcept { return FBytesRead; }
    // A read failed (and raised).
    bool Failed() const noexcept { return FFailed; }

private:
    std::int64_t ReadFromSystem(void *Buffer, std::int64_t Count);

    TFdStream &FInner;
    std::string FLabel;
    bool FArriving;
    std::int64_t FBytesRead = 0;
    bool FFailed = false;
    std::uint8_t FPeeked[PeekLimit] = {};
    int FPeekedCount = 0;
    int FPeekedTaken = 0;
    // The end was seen while peeking: a terminal would otherwise be read again.
    bool FEnded = false;
};

// The system's part. Prepares Fd for reading in one pass (a larger pipe buffer, where there is one).
void PrepareStreamedRead(int Fd, bool Arriving) noexcept;
// Up to Count bytes from Fd, 0 at the end; on failure, the system's reason in Error and -1.
// Arriving: waits for bytes first (WaitUntilReady), so a cancel signal ends the wait.
std::int64_t ReadStreamed(int Fd, void *Buffer, std::int64_t Count, bool Arriving, int &Error);

} // namespace velmora::cli
