/*
 * Builds whole-buffer transfers and a size query on a stream's Read, Write and Seek, and
 * implements those three over a growable buffer in memory. Reads and writes of the memory stream
 * share one position, which may lie past the end: a read there returns 0, and a write first
 * extends the data across the gap.
 */
#include "platform/Streams.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velmora {

std::int64_t TStream::Size() {
    const std::int64_t Saved = Position();
    const std::int64_t End = Seek(0, TSeekOrigin::soEnd);
    Seek(Saved, TSeekOrigin::soBeginning);
    return End;
}

void TStream::ReadBuffer(void *Buffer, std::int64_t Count) {
    auto *P = static_cast<std::uint8_t *>(Buffer);
    while (Count > 0) {
        const std::int64_t Got = Read(P, Count);
        // Partial reads are continued; when the data ends early, what was read stays in Buffer and
        // the position has moved on.
        if (Got <= 0)
            throw EReadError();
        P += Got;
        Count -= Got;
    }
}

void TStream::WriteBuffer(const void *Buffer, std::int64_t Count) {
    const auto *P = static_cast<const std::uint8_t *>(Buffer);
    while (Count > 0) {
        const std::int64_t Put = Write(P, Count);
        if (Put <= 0)
            RaiseWriteError();
        P += Put;
        Count -= Put;
    }
}

void TStream::RaiseWriteError() {
    throw EWriteError();
}

std::int64_t TMemoryStream::Read(void *Buffer, std::int64_t Count) {
    // Negative when the position lies past the end, which the N <= 0 test catches along with a
    // negative Count.
    const std::int64_t Available = Size() - FPosition;
    const std::int64_t N = std::min(Count, Available);
    if (N <= 0)
        return 0;
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(N));
    FPosition += N;
    return N;
}

std::int64_t TMemoryStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0 || FPosition < 0)
        return 0;
    const std::int64_t End = FPosition + Count;
    // With a capacity of 100, an End of 101 reserves 200, while an End of 500 reserves just 500.
    if (End > Size()) {
        // Grow geometrically so that chunked writes cost amortised linear time.
        if (static_cast<std::size_t>(End) > FData.capacity())
            FData.reserve(std::max<std::size_t>(static_cast<std::size_t>(End), FData.capacity() * 2));
        FData.resize(static_cast<std::size_t>(End));
    }
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
    FPosition = End;
    return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    std::int64_t Base = 0;
    if (Origin == TSeekOrigin::soCurrent)
        Base = FPosition;
    // Size() here must not be TStream's, which itself seeks to the end and would recurse without
    // end.
    if (Origin == TSeekOrigin::soEnd)
        Base = Size();
    const std::int64_t Target = Base + Offset;
    if (Target < 0)
        throw EStreamError(std::string_view("Invalid stream position"));
    FPosition = Target;
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t Value) {
    if (Value < 0)
        throw EStreamError(std::string_view("Invalid stream size"));
    // Checked here so that an impossible size raises a stream error instead of the container's own
    // length error.
    if (static_cast<std::uint64_t>(Value) > FData.max_size())
        throw EWriteError();
    FData.resize(static_cast<std::size_t>(Value));
    // Shrinking pulls the position back to the new end; growing leaves it where it was.
    FPosition = std::min(FPosition, Value);
}

TBytes TMemoryStream::TakeBytes() noexcept {
    TBytes Data = std::move(FData);
    // A moved-from container has unspecified contents, so it is emptied explicitly.
    FData.clear();
    FPosition = 0;
    return Data;
}

void TMemoryStream::Clear() noexcept {
    // Swapping with a temporary gives up the memory too, where clear() would keep the capacity.
    TBytes().swap(FData);
    FPosition = 0;
}

} // namespace velmora
