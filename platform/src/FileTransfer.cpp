#include "platform/FileTransfer.h"

#include "platform/NativeFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace velmora {

namespace {

// Each block has a page to spare, so that its bytes can start where the source's start within a
// page: a copy whose destination lies a few bytes past its source modulo a page runs twenty times
// slower on some processors (AMD's, measured), and the caller's buffers lie wherever they lie.
constexpr std::size_t BlockAlignment = 4096;

} // namespace

// The aligned operator new rather than std::aligned_alloc, which not every system's C library has.
void TFreeBlock::operator()(std::uint8_t *Block) const noexcept {
    ::operator delete (Block, std::align_val_t{BlockAlignment});
}

namespace {

std::vector<TBlockData> AllocateBlocks(int Count) {
    std::vector<TBlockData> Blocks;
    for (int I = 0; I < Count; ++I) {
        TBlockData Block(static_cast<std::uint8_t *>(
            ::operator new (TransferBlockSize + BlockAlignment, std::align_val_t{BlockAlignment})));
        Blocks.push_back(std::move(Block));
    }
    return Blocks;
}

// Tells a transfer thread to stop and waits for it; a transfer in flight finishes first.
void StopThread(std::mutex &Lock, std::condition_variable &Changed, bool &Stop, std::thread &Thread) {
    if (!Thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> Guard(Lock);
        Stop = true;
    }
    Changed.notify_all();
    Thread.join();
}

} // namespace

TWriteBehind::TWriteBehind(TWriter Writer, TUnwritten Unwritten)
    : FWriter(std::move(Writer)), FUnwritten(Unwritten), FFree(AllocateBlocks(WriteBehindBlockCount)) {
    FThread = native::StartThreadWithoutSignals([this] { Loop(); });
}

TWriteBehind::~TWriteBehind() {
    if (FUnwritten == TUnwritten::Write)
        Drain();
    StopThread(FLock, FChanged, FStop, FThread);
}

// Called with FLock held, for a block of Length bytes that was written, or not (Failed).
void TWriteBehind::Record(int Error, std::size_t Length) {
    if (Error != 0 && FError == 0)
        FError = Error;
    else if (Error == 0 && FError == 0)
        FWritten += static_cast<std::int64_t>(Length);
}

int TWriteBehind::Error() const {
    const std::lock_guard<std::mutex> Guard(FLock);
    return FError;
}

std::int64_t TWriteBehind::Written() const {
    const std::lock_guard<std::mutex> Guard(FLock);
    return FWritten;
}

void TWriteBehind::Loop() {
    std::unique_lock<std::mutex> Guard(FLock);
    for (;;) {
        FChanged.wait(Guard, [this] { return FStop || !FQueue.empty(); });
        if (FStop)
            return;
        TTransferBlock Block = std::move(FQueue.front());
        FQueue.pop_front();
        FBusy = true;
        const bool Failed = FError != 0;
        Guard.unlock();
        // After a failure nothing more is written, so the writes that land stay in order.
        const int Error = Failed ? 0 : FWriter(Block.Bytes(), Block.Length, Block.Offset);
        Guard.lock();
        Record(Error, Failed ? 0 : Block.Length);
        FFree.push_back(std::move(Block.Data));
        FBusy = false;
        FChanged.notify_all();
    }
}

void TWriteBehind::Submit() {
    if (!FFilling.Data)
        return;
    if (FFilling.Length > 0 && FThread.joinable()) {
        {
            const std::lock_guard<std::mutex> Guard(FLock);
            FQueue.push_back(std::move(FFilling));
        }
        FChanged.notify_all();
    } else {
        // No thread to be had, or nothing to write: the block is done here.
        std::unique_lock<std::mutex> Guard(FLock);
        const bool Write = FFilling.Length > 0 && FError == 0;
        Guard.unlock();
        const int Error = Write ? FWriter(FFilling.Bytes(), FFilling.Length, FFilling.Offset) : 0;
        Guard.lock();
        Record(Error, Write ? FFilling.Length : 0);
        FFree.push_back(std::move(FFilling.Data));
    }
    FFilling = TTransferBlock{};
}

int TWriteBehind::Write(const void *Buffer, std::size_t Count, std::int64_t Offset) {
    // A write elsewhere than where the block ends starts a block of its own.
    if (FFilling.Data && FFilling.Offset + static_cast<std::int64_t>(FFilling.Length) != Offset)
        Submit();
    const auto *Bytes = static_cast<const std::uint8_t *>(Buffer);
    std::size_t Done = 0;
    while (Done < Count) {
        if (!FFilling.Data) {
            std::unique_lock<std::mutex> Guard(FLock);
            FChanged.wait(Guard, [this] { return !FFree.empty() || FError != 0; });
            if (FError != 0)
                return FError;
            FFilling.Data = std::move(FFree.back());
            FFree.pop_back();
            FFilling.Offset = Offset + static_cast<std::int64_t>(Done);
            FFilling.Start = reinterpret_cast<std::uintptr_t>(Bytes + Done) % BlockAlignment;
            FFilling.Length = 0;
        }
        const std::size_t N = std::min(Count - Done, TransferBlockSize - FFilling.Length);
        std::memcpy(FFilling.Bytes() + FFilling.Length, Bytes + Done, N);
        FFilling.Length += N;
        Done += N;
        if (FFilling.Length == TransferBlockSize)
            Submit();
    }
    // A failure seen by now fails this write, as it would have failed without the thread.
    const std::lock_guard<std::mutex> Guard(FLock);
    return FError;
}

int TWriteBehind::Drain() {
    Submit();
    std::unique_lock<std::mutex> Guard(FLock);
    FChanged.wait(Guard, [this] { return FQueue.empty() && !FBusy; });
    return FError;
}

TReadAhead::TReadAhead(TReader Reader)
    : FReader(std::move(Reader)), FFree(AllocateBlocks(TransferBlockCount)) {
    FThread = native::StartThreadWithoutSignals([this] { Loop(); });
}

TReadAhead::~TReadAhead() {
    StopThread(FLock, FChanged, FStop, FThread);
}

void TReadAhead::Loop() {
    std::unique_lock<std::mutex> Guard(FLock);
    // Every block was full: the reading goes on once ReadAheadRefill are free, or after a restart.
    bool Full = false;
    for (;;) {
        FChanged.wait(Guard, [this, &Full] {
            return FStop || (FNext >= 0 && !FEnd && FFree.size() >= (Full ? ReadAheadRefill : 1));
        });
        if (FStop)
            return;
        Full = false;
        TTransferBlock Block;
        Block.Data = std::move(FFree.back());
        FFree.pop_back();
        Block.Offset = FNext;
        // The bytes sit in the block where they sit in the system's page.
        Block.Start = static_cast<std::size_t>(Block.Offset) % BlockAlignment;
        const std::uint64_t Generation = FGeneration;
        Guard.unlock();
        const std::int64_t Got = FReader(Block.Bytes(), TransferBlockSize, Block.Offset);
        Guard.lock();
        if (Generation != FGeneration) {
            // The caller moved elsewhere, or the file changed, while this block was read.
            FFree.push_back(std::move(Block.Data));
        } else if (Got > 0) {
            Block.Length = static_cast<std::size_t>(Got);
            FNext += Got;
            FReady.push_back(std::move(Block));
            Full = FFree.empty();
        } else {
            FFree.push_back(std::move(Block.Data));
            FEnd = true;
            FFailed = Got < 0;
        }
        FChanged.notify_all();
    }
}

void TReadAhead::Restart(std::int64_t Offset) {
    ++FGeneration;
    for (TTransferBlock &Block : FReady)
        FFree.push_back(std::move(Block.Data));
    FReady.clear();
    FConsumed = 0;
    FLent = false;
    FEnd = false;
    FFailed = false;
    FNext = Offset;
    FExpected = Offset;
}

void TReadAhead::Start(std::int64_t Offset) {
    if (!FThread.joinable() || Offset < 0)
        return;
    {
        const std::lock_guard<std::mutex> Guard(FLock);
        if (Offset == FExpected && FNext >= 0)
            return;
        Restart(Offset);
    }
    FChanged.notify_all();
}

void TReadAhead::Reset() {
    {
        const std::lock_guard<std::mutex> Guard(FLock);
        Restart(-1);
    }
    FChanged.notify_all();
}

void TReadAhead::ReleaseFront() {
    FFree.push_back(std::move(FReady.front().Data));
    FReady.pop_front();
    FConsumed = 0;
    FLent = false;
    // The reading, when it waits for blocks, waits for this many.
    if (FFree.size() == ReadAheadRefill)
        FChanged.notify_all();
}

std::int64_t TReadAhead::Take(std::unique_lock<std::mutex> &Guard, const std::uint8_t *&Bytes,
                              std::size_t Count, std::int64_t Offset) {
    if (FLent)
        ReleaseFront();
    if (Offset != FExpected || FNext < 0) {
        Restart(Offset);
        FChanged.notify_all();
    }
    for (;;) {
        if (!FReady.empty()) {
            const TTransferBlock &Front = FReady.front();
            const std::size_t N = std::min(Count, Front.Length - FConsumed);
            Bytes = Front.Bytes() + FConsumed;
            FConsumed += N;
            FExpected += static_cast<std::int64_t>(N);
            return static_cast<std::int64_t>(N);
        }
        if (FEnd) {
            // The next read asks the file again, as a plain read would.
            const bool Failed = FFailed;
            Restart(-1);
            return Failed ? -1 : 0;
        }
        FChanged.wait(Guard);
    }
}

std::int64_t TReadAhead::Read(void *Buffer, std::size_t Count, std::int64_t Offset) {
    if (Count == 0)
        return 0;
    if (!FThread.joinable())
        return FReader(static_cast<std::uint8_t *>(Buffer), Count, Offset);
    std::unique_lock<std::mutex> Guard(FLock);
    const std::uint8_t *Bytes = nullptr;
    const std::int64_t Got = Take(Guard, Bytes, Count, Offset);
    if (Got > 0) {
        std::memcpy(Buffer, Bytes, static_cast<std::size_t>(Got));
        if (FConsumed == FReady.front().Length)
            ReleaseFront();
    }
    return Got;
}

std::int64_t TReadAhead::Lend(const std::uint8_t *&Bytes, std::size_t Count, std::int64_t Offset) {
    if (Count == 0 || !FThread.joinable())
        return 0;
    std::unique_lock<std::mutex> Guard(FLock);
    const std::int64_t Got = Take(Guard, Bytes, Count, Offset);
    // The block stays until the caller is done with its bytes, which is by its next call.
    if (Got > 0 && FConsumed == FReady.front().Length)
        FLent = true;
    return Got;
}

} // namespace velmora
