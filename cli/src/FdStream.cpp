// TFdStream on the run-time layer's file calls, the same on every system; errors are kept as the
// system's own codes, which the program's messages word.

#include "FdStream.h"

#include "Cancel.h"

#include "platform/Exceptions.h"

#include <string>

namespace velmora::cli {

namespace {

std::size_t Capped(std::int64_t Count) noexcept {
    return static_cast<std::size_t>(Count < native::MaxTransfer ? Count : native::MaxTransfer);
}

} // namespace

TFdStream::~TFdStream() {
    if (FFd >= 0)
        CloseDescriptor(FFd);
}

std::int64_t TFdStream::Read(void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    int Error = 0;
    const std::int64_t Got = native::Read(SystemHandle(FFd), Buffer, Capped(Count), Error);
    if (Got >= 0)
        return Got;
    FLastError = Error;
    return 0;
}

std::int64_t TFdStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    int Error = 0;
    const std::int64_t Put = native::Write(SystemHandle(FFd), Buffer, Capped(Count), Error);
    if (Put > 0)
        return Put;
    FLastError = Error;
    return 0;
}

std::int64_t TFdStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    std::int64_t Position = 0;
    if (const int Error = native::Seek(SystemHandle(FFd), Offset, Origin, Position); Error != 0) {
        FLastError = Error;
        throw EStreamError(std::string_view("Stream seek error. " + native::ErrorText(FLastError)));
    }
    return Position;
}

std::int64_t TFdStream::Size() {
    std::int64_t Size = 0;
    if (const int Error = native::SizeOf(SystemHandle(FFd), Size); Error != 0) {
        FLastError = Error;
        throw EStreamError(std::string_view(native::ErrorText(FLastError)));
    }
    return Size;
}

void TFdStream::SetSize(std::int64_t Value) {
    if (Value < 0)
        throw EWriteError();
    // A disk too full for the result is refused now, before the key derivation and any writing: by
    // its free space, then by reserving it where the file system can.
    const std::int64_t Current = Size();
    const std::int64_t Growth = Value - Current;
    int Error = Growth > 0 ? CheckRoom(FFd, Growth) : 0;
    if (Error == 0 && Growth > 0)
        Error = native::Reserve(SystemHandle(FFd), Current, Growth);
    if (Error == 0)
        Error = native::Truncate(SystemHandle(FFd), Value);
    if (Error != 0) {
        FLastError = Error;
        throw EWriteError();
    }
}

int TFdStream::WriteAt(const void *Buffer, std::size_t Count, std::int64_t Offset) const noexcept {
    const native::THandle File = SystemHandle(FFd);
    if (const int Error = native::WriteAt(File, Buffer, Count, Offset); Error != 0)
        return Error;
    // Writeback of what lands here starts at once, so that the sync before the commit waits little.
    native::StartWriteback(File, Offset, Count);
    return 0;
}

std::int64_t TFdStream::ReadAt(void *Buffer, std::int64_t Count, std::int64_t Offset) const noexcept {
    if (Count <= 0)
        return 0;
    const std::int64_t Got = native::ReadAt(SystemHandle(FFd), Buffer, Capped(Count), Offset);
    return Got < 0 ? 0 : Got;
}

void TFdStream::Close() {
    const int Fd = FFd;
    FFd = -1;
    // Some file systems report a failed write only here.
    if (const int Error = CloseDescriptor(Fd); Error != 0) {
        FLastError = Error;
        throw EWriteError();
    }
}

void TFdStream::Sync() {
    if (const int Error = native::Sync(SystemHandle(FFd)); Error != 0) {
        FLastError = Error;
        throw EWriteError();
    }
}

std::int64_t TForwardOutput::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    const auto *P = static_cast<const std::uint8_t *>(Buffer);
    std::int64_t Done = 0;
    while (Done < Count) {
        // A signal that cut a write short must not leave the rest waiting on a reader that stopped.
        if (CancelRequested())
            break;
        int Error = 0;
        const std::int64_t Put = WriteOnce(FFd, P + Done, Capped(Count - Done), Error);
        if (Put < 0) {
            FLastError = Error;
            break;
        }
        Done += Put;
    }
    FPosition += Done;
    return Done;
}

} // namespace velmora::cli
