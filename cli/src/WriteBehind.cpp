#include "WriteBehind.h"

#include "Cancel.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

namespace velmora::cli {

TWriteBehindStream::TWriteBehindStream(TFdStream &File) : FFile(File) {
    for (int I = 0; I < BlockCount; ++I)
        FFree.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize));
    FPosition = File.Position();
    // The writer takes no signals: a cancel signal is for the main thread's flag, and a blocked
    // signal can't cut a write short.
    try {
        FWriter = StartThreadWithoutSignals([this] { WriterLoop(); });
    } catch (const std::system_error &) {
        // No thread to be had: every block is then written in the caller's thread.
    }
}

TWriteBehindStream::~TWriteBehindStream() {
    if (!FWriter.joinable())
        return;
    {
        const std::lock_guard<std::mutex> Guard(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    FWriter.join();
}

int TWriteBehindStream::WriteBlock(const TBlock &Block) const {
    return FFile.WriteAt(Block.Data.get(), Block.Length, Block.Offset);
}

void TWriteBehindStream::WriterLoop() {
    std::unique_lock<std::mutex> Guard(FLock);
    for (;;) {
        FChanged.wait(Guard, [this] { return FStop || !FQueue.empty(); });
        if (FStop)
            return;
        TBlock Block = std::move(FQueue.front());
        FQueue.pop_front();
        FWriting = true;
        const bool Failed = FError != 0;
        Guard.unlock();
        // After a failure nothing more is written: the file is lost anyway, and the order of writes is kept.
        const int Error = Failed ? 0 : WriteBlock(Block);
        Guard.lock();
        if (Error != 0 && FError == 0)
            FError = Error;
        if (!Failed && Error == 0)
            FWritten += static_cast<std::int64_t>(Block.Length);
        FFree.push_back(std::move(Block.Data));
        FWriting = false;
        FChanged.notify_all();
    }
}

void TWriteBehindStream::Submit() {
    if (!FFilling.Data)
        return;
    if (FFilling.Length == 0 || !FWriter.joinable()) {
        const int Error = FFilling.Length == 0 || LastError() != 0 ? 0 : WriteBlock(FFilling);
        const std::lock_guard<std::mutex> Guard(FLock);
        if (Error != 0 && FError == 0)
            FError = Error;
        if (Error == 0 && FError == 0)
            FWritten += static_cast<std::int64_t>(FFilling.Length);
        FFree.push_back(std::move(FFilling.Data));
    } else {
        const std::lock_guard<std::mutex> Guard(FLock);
        FQueue.push_back(std::move(FFilling));
    }
    FFilling = TBlock{};
    FChanged.notify_all();
}

std::int64_t TWriteBehindStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    const auto *P = static_cast<const std::uint8_t *>(Buffer);
    std::int64_t Done = 0;
    while (Done < Count) {
        if (!FFilling.Data) {
            std::unique_lock<std::mutex> Guard(FLock);
            FChanged.wait(Guard, [this] { return !FFree.empty() || FError != 0; });
            if (FError != 0)
                break;
            FFilling.Data = std::move(FFree.back());
            FFree.pop_back();
            FFilling.Offset = FPosition;
            FFilling.Length = 0;
        }
        const auto N = static_cast<std::size_t>(
            std::min<std::int64_t>(Count - Done, static_cast<std::int64_t>(BlockSize - FFilling.Length)));
        std::memcpy(FFilling.Data.get() + FFilling.Length, P + Done, N);
        FFilling.Length += N;
        FPosition += static_cast<std::int64_t>(N);
        Done += static_cast<std::int64_t>(N);
        if (FFilling.Length == BlockSize)
            Submit();
    }
    // A failure seen now fails this write, so the library raises its write error.
    const std::lock_guard<std::mutex> Guard(FLock);
    return FError != 0 ? 0 : Done;
}

void TWriteBehindStream::Flush() {
    Submit();
    std::unique_lock<std::mutex> Guard(FLock);
    FChanged.wait(Guard, [this] { return FQueue.empty() && !FWriting; });
    if (FError != 0)
        throw EWriteError();
}

std::int64_t TWriteBehindStream::BytesWritten() const {
    const std::lock_guard<std::mutex> Guard(FLock);
    return FWritten;
}

int TWriteBehindStream::LastError() const {
    const std::lock_guard<std::mutex> Guard(FLock);
    return FError;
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
    Flush();
    const std::int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                              : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                 : FFile.Size();
    if (Base + Offset < 0)
        throw EStreamError(std::string_view("Invalid stream position"));
    FPosition = Base + Offset;
    return FPosition;
}

std::int64_t TWriteBehindStream::Size() {
    Flush();
    return FFile.Size();
}

void TWriteBehindStream::SetSize(std::int64_t Value) {
    Flush();
    FFile.SetSize(Value);
}

} // namespace velmora::cli
