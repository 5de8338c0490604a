/*
 * Hands each write to a background writer with its own offset, so the caller goes on before the
 * data is in the file. FPosition alone says where the next operation takes place; it starts at the
 * file's position. Read, Size, SetSize and a real Seek drain the writer first.
 */
#include "WriteBehind.h"

#include "platform/Exceptions.h"
#include "platform/NativeFile.h"

#include <algorithm>
#include <string>

namespace velmora::cli {

TWriteBehindStream::TWriteBehindStream(TFdStream &File)
    : FFile(File), FPosition(File.Position()),
      FWriter([&File](const std::uint8_t *Data, std::size_t Length,
                      std::int64_t Offset) { return File.WriteAt(Data, Length, Offset); },
              TWriteBehind::TUnwritten::Drop) {}

std::int64_t TWriteBehindStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    // A failure seen now fails this write, so the library raises its write error.
    const auto N = std::min<std::int64_t>(Count, native::MaxTransfer);
    if (FWriter.Write(Buffer, static_cast<std::size_t>(N), FPosition) != 0)
        return 0;
    // Moves on once the block is accepted, not once it is written. A Count above MaxTransfer is
    // taken only in part, so the caller must pass the rest again.
    FPosition += N;
    return N;
}

void TWriteBehindStream::Flush() {
    if (FWriter.Drain() != 0)
        throw EWriteError();
}

std::int64_t TWriteBehindStream::Read(void *Buffer, std::int64_t Count) {
    Flush();
    const std::int64_t Got = FFile.ReadAt(Buffer, Count, FPosition);
    FPosition += Got;
    return Got;
}

std::int64_t TWriteBehindStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    // Asking for the position needs no wait: it is where the next write goes.
    if (Origin == TSeekOrigin::soCurrent && Offset == 0)
        return FPosition;
    // Size() below sees only what has landed, so pending blocks would put the end too early.
    Flush();
    const std::int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                              : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                 : FFile.Size();
    if (Base + Offset < 0)
        throw EStreamError(std::string_view("Invalid stream position"));
    // With a size of 1000, soEnd and -16 give 984; a target past the end is accepted.
    FPosition = Base + Offset;
    return FPosition;
}

std::int64_t TWriteBehindStream::Size() {
    Flush();
    return FFile.Size();
}

void TWriteBehindStream::SetSize(std::int64_t Value) {
    // A block landing after a truncation would make the file grow again.
    Flush();
    FFile.SetSize(Value);
}

} // namespace velmora::cli
