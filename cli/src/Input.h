#pragma once
// INPUT: a regular file by name, or standard input for "-", read through the platform's TFileStream.
// A regular file is read where its data starts, with the size it had when opened; a pipe or a terminal
// is read once, forward (TStreamedInput), by the one-pass operations, so nothing is copied to disk first.

#include "Cancel.h"

#include "platform/FileTransfer.h"
#include "platform/NativeFile.h"
#include "platform/Streams.h"

#include "AES256Container.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora::cli {

using native::TFileIdentity;

struct TInput {
    std::unique_ptr<TFileStream> Stream; // the data starts at Start
    std::string Label;                   // for messages: INPUT "name", or standard input
    std::optional<TFileIdentity> Identity;
    std::int64_t Start = 0; // where the data starts
    std::int64_t Size = 0;  // bytes from Start to the end, as found when opened
    bool Regular = true;    // false for a pipe or terminal, which is read once, forward
    std::int64_t ModifiedNs = 0;
};

// Raises ECliError (file error) for a missing or unreadable file, or one that is not regular.
TInput OpenInput(const std::string &Name);

// After the work: the input must be at its end and unchanged in size and time. Raises ECliError (file
// error) saying that INPUT changed while it was read, or why it could not be read.
void CheckInputUnchanged(const TInput &Input);

// The message for a read that failed or ended early.
std::string ReadFailure(const TInput &Input);
// The input (by its label) is not what it was when opened.
std::string InputChanged(const std::string &Label);

// INPUT read once from where it is to its end: Read returns 0 only at the end. A failed read raises
// ECliError (file error): Cannot read Label, with the system's reason; a cancel signal while waiting
// for bytes raises ECancelled. It neither seeks nor has a size.
class TStreamedInput final : public TStream {
public:
    // Inner must outlive this stream. Arriving: bytes come when they come (a pipe, a terminal), so
    // each read first waits for them in a way a cancel signal ends.
    TStreamedInput(TFileStream &Inner, std::string Label, bool Arriving);
    ~TStreamedInput() override;
    TStreamedInput(const TStreamedInput &) = delete;
    TStreamedInput &operator=(const TStreamedInput &) = delete;

    // From a pipe, the bytes after those peeked are read ahead from now on, on a thread of their own,
    // so that reading overlaps the work on what was read (and the key derivation before it).
    void StartReadAhead();
    // Ends the reading ahead, however long its wait for bytes: after it, Inner is the caller's alone.
    void StopReadAhead() noexcept;

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t) override;

    // Reads the first bytes now, up to the smallest container's size or the end if it comes first,
    // and gives them to the reads that follow: the container's head is checked before the password is
    // asked for.
    static constexpr int PeekLimit = AES256ContainerOverhead;
    int Peek(std::uint8_t *Head, int Count);

    std::int64_t BytesRead() const noexcept { return FBytesRead; }
    // A read failed (and raised).
    bool Failed() const noexcept { return FFailed; }

private:
    std::int64_t ReadFromSystem(void *Buffer, std::int64_t Count);
    std::int64_t ReadAhead(void *Buffer, std::int64_t Count);
    // The reading thread's read: blocks on a wait that a cancel or StopReadAhead ends.
    std::int64_t ReadArrived(std::uint8_t *Buffer, std::size_t Count);
    // One read after Wait (false: cancelled or stopped), retried while the system says so: the count,
    // 0 at the end, or -1 with the system's code in Error (0 when cancelled or stopped). Waiting counts
    // the bytes the system said were there, not read yet.
    template <class TWait>
    std::int64_t ReadWaiting(void *Buffer, std::int64_t Count, std::int64_t &Waiting, TWait Wait, int &Error);
    // ECancelled after a cancel, otherwise ECliError: Cannot read Label, with Error's reason.
    [[noreturn]] void RaiseReadFailure(int Error);

    TFileStream &FInner;
    std::string FLabel;
    bool FArriving;
    std::int64_t FBytesRead = 0;
    // Bytes the system said were there, not read yet: reads that take them need no wait first.
    std::int64_t FWaiting = 0;
    bool FFailed = false;
    std::uint8_t FPeeked[PeekLimit] = {};
    int FPeekedCount = 0;
    int FPeekedTaken = 0;
    // The end was seen while peeking: a terminal would otherwise be read again.
    bool FEnded = false;
    // Reading ahead, once started: the wait it blocks on, the bytes handed out so far, and the
    // thread's own count of bytes the system said were there and its failure's code.
    TArrivalWait FWait;
    std::unique_ptr<TReadAhead> FAhead;
    std::int64_t FAheadOffset = 0;
    std::int64_t FAheadWaiting = 0;
    std::atomic<int> FAheadError{0};
};

// What follows is each system's (posix/Input.cpp, windows/Input.cpp); errors are the system's codes.

// Name opened for reading only, without blocking on a FIFO, and where the system allows it so that
// nobody writes it meanwhile unless OthersMayWrite (the password file). 0 or the code.
int OpenForReading(const std::string &Name, bool OthersMayWrite, native::TFileHandle &File) noexcept;
// A regular file about to be read once from start to end: blocking reads, a read-ahead for it.
void PrepareSequentialReading(native::THandle File) noexcept;
// A pipe or terminal about to be read in one pass: a larger pipe buffer, where there is one.
void PrepareStreamedRead(native::THandle File, bool Arriving) noexcept;
// How many bytes a read of File finds there without waiting; 0 when none are or the system can't tell.
std::int64_t BytesWaiting(native::THandle File) noexcept;
// File is a pipe (or a socket): its bytes can be read ahead on a thread of their own.
bool IsPipe(native::THandle File) noexcept;

} // namespace velmora::cli
