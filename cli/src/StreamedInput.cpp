/*
 * Feeds a one-pass input to the library and lets its first bytes be looked at beforehand. Peek
 * fills FPeeked, Read hands those bytes out before going on to the descriptor, and both draw on
 * ReadFromSystem, which counts bytes and turns a failure into an exception.
 */
#include "StreamedInput.h"

#include "CliError.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmora::cli {

TStreamedInput::TStreamedInput(TFdStream &Inner, std::string Label, bool Arriving)
    : FInner(Inner), FLabel(std::move(Label)), FArriving(Arriving) {
    PrepareStreamedRead(FInner.Handle(), FArriving);
}

int TStreamedInput::Peek(std::uint8_t *Head, int Count) {
    Count = std::min(Count, PeekLimit);
    // A pipe may deliver a few bytes at a time, so short reads are joined until Count, capped at
    // PeekLimit, is reached or the input ends.
    while (FPeekedCount < Count && !FEnded) {
        const std::int64_t Got = ReadFromSystem(FPeeked + FPeekedCount, Count - FPeekedCount);
        if (Got == 0)
            FEnded = true;
        FPeekedCount += static_cast<int>(Got);
    }
    std::memcpy(Head, FPeeked, static_cast<std::size_t>(FPeekedCount));
    return FPeekedCount;
}

std::int64_t TStreamedInput::Read(void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    if (FPeekedTaken < FPeekedCount) {
        // Peeked bytes are never mixed with a fresh read: with 10 left and Count 64 this returns
        // 10, and the next call reads the descriptor.
        const int Given = static_cast<int>(std::min<std::int64_t>(Count, FPeekedCount - FPeekedTaken));
        std::memcpy(Buffer, FPeeked + FPeekedTaken, static_cast<std::size_t>(Given));
        FPeekedTaken += Given;
        return Given;
    }
    return FEnded ? 0 : ReadFromSystem(Buffer, Count);
}

std::int64_t TStreamedInput::ReadFromSystem(void *Buffer, std::int64_t Count) {
    int Error = 0;
    const std::int64_t Got = ReadStreamed(FInner.Handle(), Buffer, Count, FArriving, Error);
    if (Got < 0) {
        // Raised here: to the library a read that returns nothing is the end of the plaintext.
        FFailed = true;
        throw ECliError(ExitFileError, WithSystemError("Cannot read " + FLabel, Error));
    }
    // Peeked bytes count here, when they arrive, and not again when Read hands them out.
    FBytesRead += Got;
    return Got;
}

std::int64_t TStreamedInput::Seek(std::int64_t, TSeekOrigin) {
    throw EStreamError(std::string_view("The input is read once, forward."));
}

std::int64_t TStreamedInput::Size() {
    throw EStreamError(std::string_view("The input's size is not known."));
}

void TStreamedInput::SetSize(std::int64_t) {
    throw EWriteError();
}

} // namespace velmora::cli
