/*
 * Implements the stream doubles that let the encryption tests provoke short transfers, late write
 * errors, huge sizes and pipes without real devices. The memory-based kinds wrap the base stream's
 * calls and either trim or drop a transfer before passing it on, while the other two keep their
 * own position and content. Tests set the public knobs first, run the code under test, then read
 * the public records. Budgets and failure flags carry over from call to call, so an object that
 * has failed stays failed.
 */
#include "TestStreams.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace velmora::testing {

std::int64_t TFailingStream::Read(void *Buffer, std::int64_t Count) {
    // Taken before the transfer, which moves the position.
    const std::int64_t Offset = Position();
    if (ReadLimit >= 0)
        Count = std::min(Count, ReadLimit);
    const std::int64_t Got = TMemoryStream::Read(Buffer, Count);
    // The budget shrinks by what was really read and stops at 0, never reaching the -1 that means
    // no limit. With a limit of 10, two reads of 8 yield 8 and 2, and later ones 0.
    if (ReadLimit >= 0)
        ReadLimit -= Got;
    if (EventLog)
        EventLog->push_back("read " + std::to_string(Offset) + " " + std::to_string(Got));
    return Got;
}

std::int64_t TFailingStream::Write(const void *Buffer, std::int64_t Count) {
    const std::int64_t Offset = Position();
    if (WriteLimit >= 0)
        Count = std::min(Count, WriteLimit);
    const std::int64_t Put = TMemoryStream::Write(Buffer, Count);
    if (WriteLimit >= 0)
        WriteLimit -= Put;
    // Writes that moved nothing are left out, so the record lists only bytes that landed.
    if (Put > 0)
        Writes.push_back({Offset, Put});
    return Put;
}

void TFailingStream::SetSize(std::int64_t Value) {
    // Refuses before recording, so SizesSet holds no refused size.
    if (FailSetSize)
        throw EWriteError();
    SizesSet.push_back(Value);
    TMemoryStream::SetSize(Value);
}

std::int64_t TFailingStream::BytesWritten() const {
    std::int64_t Total = 0;
    for (const TWrite &W : Writes)
        Total += W.Count;
    return Total;
}

std::int64_t TFailingWriteStream::Write(const void *Buffer, std::int64_t Count) {
    // Counts every call, including those after the failure.
    ++WritesSeen;
    if (FFailed)
        return 0;
    if (WritesSeen == FailingWrite) {
        FFailed = true;
        if (!Deferred)
            return 0;
        // Taken, as far as the caller can tell, but the bytes never arrive.
        Seek(Count, TSeekOrigin::soCurrent);
        return Count;
    }
    return TMemoryStream::Write(Buffer, Count);
}

void TFailingWriteStream::SetSize(std::int64_t Value) {
    // Resizes before raising, so the new size is in effect even though the caller gets an error.
    TMemoryStream::SetSize(Value);
    if (FFailed)
        throw EWriteError();
}

void TFailingWriteStream::Flush() {
    if (FFailed)
        throw EWriteError();
}

std::int64_t TReportedSizeStream::Read(void *Buffer, std::int64_t Count) {
    // Zero or negative at or past the reported end. With size 100, 4 content bytes and position 2,
    // a read of 8 gives 2 content bytes and 6 zeros.
    const std::int64_t N = std::min(Count, FSize - FPosition);
    if (N <= 0)
        return 0;
    auto *Out = static_cast<std::uint8_t *>(Buffer);
    for (std::int64_t I = 0; I < N; ++I) {
        const std::int64_t At = FPosition + I;
        Out[I] = At < static_cast<std::int64_t>(FContent.size()) ? FContent[static_cast<std::size_t>(At)] : 0;
    }
    FPosition += N;
    return N;
}

std::int64_t TReportedSizeStream::Write(const void *, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    FPosition += Count;
    // Only a write that passes the end grows the size; one inside leaves it alone.
    FSize = std::max(FSize, FPosition);
    BytesWritten += Count;
    return Count;
}

std::int64_t TReportedSizeStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const std::int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                              : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                 : FSize;
    // Not clamped to the size: a position past the end is kept, and a read there returns 0.
    FPosition = Base + Offset;
    return FPosition;
}

void TReportedSizeStream::SetSize(std::int64_t Value) {
    SizesSet.push_back(Value);
    FSize = Value;
    // Shrinking pulls the position back to the new end; growing leaves it.
    FPosition = std::min(FPosition, Value);
}

void Fill(TMemoryStream &Stream, const std::vector<std::uint8_t> &Bytes) {
    // Empties the stream first so no older bytes outlast a shorter content. On a TFailingStream
    // this raises if FailSetSize is already set, so set that flag after filling.
    Stream.SetSize(0);
    Stream.SetPosition(0);
    if (!Bytes.empty())
        Stream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    Stream.SetPosition(0);
    // Drops the records of the filling itself, so a test sees only what the code under test did.
    if (auto *Failing = dynamic_cast<TFailingStream *>(&Stream)) {
        Failing->Writes.clear();
        Failing->SizesSet.clear();
    }
}

std::vector<std::uint8_t> Contents(TMemoryStream &Stream) {
    return {Stream.Memory(), Stream.Memory() + Stream.Size()};
}

std::int64_t TPipeStream::Read(void *Buffer, std::int64_t Count) {
    if (FEnded)
        ++ReadsAfterEnd;
    // Raises only once the whole budget is spent. With FailAfter 102410, Piece 4093 and a large
    // Count, 25 reads give 4093 bytes each, the 26th gives the last 85, and the next raises.
    if (FailAfter >= 0 && static_cast<std::int64_t>(FRead) >= FailAfter)
        throw EReadError();
    std::int64_t N = std::min({Count, Piece, static_cast<std::int64_t>(FContent.size() - FRead)});
    if (FailAfter >= 0)
        N = std::min(N, FailAfter - static_cast<std::int64_t>(FRead));
    if (N <= 0) {
        FEnded = true;
        return 0;
    }
    std::memcpy(Buffer, FContent.data() + FRead, static_cast<std::size_t>(N));
    FRead += static_cast<std::size_t>(N);
    return N;
}

std::int64_t TPipeStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    const auto *P = static_cast<const std::uint8_t *>(Buffer);
    Written.insert(Written.end(), P, P + Count);
    return Count;
}

std::int64_t TPipeStream::Seek(std::int64_t, TSeekOrigin) {
    // Counted before raising, so the attempt shows even if the caller swallows the exception.
    ++Refused;
    throw EStreamError(std::string_view("A pipe can't seek."));
}

std::int64_t TPipeStream::Size() {
    ++Refused;
    throw EStreamError(std::string_view("A pipe has no size."));
}

void TPipeStream::SetSize(std::int64_t) {
    ++Refused;
    throw EStreamError(std::string_view("A pipe has no size."));
}

} // namespace velmora::testing
