// The streams of FdStream.h that call no system: they pass another stream through, keep count, or
// refuse to go back. The same on every system, so every backend uses this one file.

#include "FdStream.h"

#include "platform/Exceptions.h"

#include <algorithm>

namespace velmora::cli {

TTrackedInput::TTrackedInput(TStream &Inner, std::int64_t Start, std::int64_t Size)
    : FInner(Inner), FPosition(Start), FSize(Start + Size) {
    FInner.SetPosition(Start);
}

std::int64_t TTrackedInput::Read(void *Buffer, std::int64_t Count) {
    const std::int64_t Got = FInner.Read(Buffer, Count);
    if (Got > 0)
        FPosition += Got;
    else if (Count > 0)
        FFailed = true;
    return Got;
}

std::int64_t TTrackedInput::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    if (Origin == TSeekOrigin::soCurrent && Offset == 0)
        return FPosition;
    try {
        FPosition = FInner.Seek(Offset, Origin);
    } catch (const EStreamError &) {
        FFailed = true;
        throw;
    }
    return FPosition;
}

void TTrackedInput::SetSize(std::int64_t) {
    throw EWriteError();
}

// Only the writing of standard output is the system's; where it may go is not.
std::int64_t TForwardOutput::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const std::int64_t Target = Origin == TSeekOrigin::soBeginning ? Offset
                                : Origin == TSeekOrigin::soCurrent ? FPosition + Offset
                                                                   : Size() + Offset;
    if (Target != FPosition)
        throw EStreamError(std::string_view("Standard output can't go back."));
    return FPosition;
}

std::int64_t TDiscardStream::Write(const void *, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    FPosition += Count;
    FSize = std::max(FSize, FPosition);
    return Count;
}

std::int64_t TDiscardStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const std::int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                              : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                 : FSize;
    if (Base + Offset < 0)
        throw EStreamError(std::string_view("Invalid stream position"));
    FPosition = Base + Offset;
    return FPosition;
}

void TDiscardStream::SetSize(std::int64_t Value) {
    if (Value < 0)
        throw EStreamError(std::string_view("Invalid stream size"));
    FSize = Value;
}

} // namespace velmora::cli
