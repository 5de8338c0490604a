#include "platform/Exceptions.h"
#include "platform/FileTransfer.h"
#include "platform/NativeFile.h"
#include "platform/SaveFile.h"
#include "platform/Streams.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

// What reached the "file": each write's offset and length, in order.
struct TLanded {
    std::mutex Lock;
    std::vector<std::pair<std::int64_t, std::size_t>> Writes;
    int FailFrom = -1; // the write from which on the file refuses, -1: never

    int Write(std::size_t Length, std::int64_t Offset) {
        const std::lock_guard<std::mutex> Guard(Lock);
        if (FailFrom >= 0 && static_cast<int>(Writes.size()) >= FailFrom)
            return 28;
        Writes.emplace_back(Offset, Length);
        return 0;
    }
    std::int64_t Total() {
        const std::lock_guard<std::mutex> Guard(Lock);
        std::int64_t Sum = 0;
        for (const auto &Landed : Writes)
            Sum += static_cast<std::int64_t>(Landed.second);
        return Sum;
    }
};

TWriteBehind::TWriter Into(TLanded &Landed) {
    return [&Landed](const std::uint8_t *, std::size_t Length, std::int64_t Offset) {
        return Landed.Write(Length, Offset);
    };
}

} // namespace

// The destructor's choice is kept: every byte taken reaches the file, or the block still being filled
// never does (the output is removed anyway, and writing it would only wait on the disk).
TEST(WriteBehindTest, TheDestructorWritesOrDropsWhatIsPending) {
    const std::vector<std::uint8_t> Data(2 * TransferBlockSize + 5, 0x5A);
    for (const auto Unwritten : {TWriteBehind::TUnwritten::Write, TWriteBehind::TUnwritten::Drop}) {
        const bool Drop = Unwritten == TWriteBehind::TUnwritten::Drop;
        SCOPED_TRACE(Drop ? "drop" : "write");
        TLanded Landed;
        {
            TWriteBehind Writer(Into(Landed), Unwritten);
            ASSERT_EQ(Writer.Write(Data.data(), Data.size(), 0), 0);
        }
        if (Drop) {
            EXPECT_LE(Landed.Total(), static_cast<std::int64_t>(2 * TransferBlockSize));
            for (const auto &Write : Landed.Writes)
                EXPECT_LT(Write.first, static_cast<std::int64_t>(2 * TransferBlockSize))
                    << "the tail was written";
        } else {
            EXPECT_EQ(Landed.Total(), static_cast<std::int64_t>(Data.size()));
        }
    }
}

// After a failed write nothing more is written, the failure stays, and only what landed counts.
TEST(WriteBehindTest, AFailedWriteStopsTheWritingAndStays) {
    TLanded Landed;
    Landed.FailFrom = 1;
    TWriteBehind Writer(Into(Landed), TWriteBehind::TUnwritten::Drop);
    const std::vector<std::uint8_t> Block(TransferBlockSize, 1);
    int Error = 0;
    for (int I = 0; I < 20 && Error == 0; ++I)
        Error = Writer.Write(Block.data(), Block.size(), static_cast<std::int64_t>(I * Block.size()));
    EXPECT_EQ(Error, 28) << "a later write reports the failure";
    EXPECT_EQ(Writer.Drain(), 28);
    EXPECT_EQ(Writer.Error(), 28);
    EXPECT_EQ(Writer.Written(), static_cast<std::int64_t>(TransferBlockSize));
    EXPECT_EQ(Landed.Total(), static_cast<std::int64_t>(TransferBlockSize));
}

namespace {

std::vector<std::uint8_t> Contents(TFileStream &File) {
    std::vector<std::uint8_t> Data(static_cast<std::size_t>(File.Size()));
    int Error = 0;
    if (!Data.empty()) {
        EXPECT_EQ(native::ReadAt(File.Handle(), Data.data(), Data.size(), 0, Error),
                  static_cast<std::int64_t>(Data.size()));
    }
    return Data;
}

} // namespace

// Whatever the library does to a temporary output, the file ends up as a plain memory stream would: the
// same writes, seeks and resizes in random order, across block boundaries, checked against one.
TEST(WriteBehindTest, TemporaryEndsUpAsAPlainStreamWould) {
    const velmora::testing::TScratchFolder Folder;
    TSaveFile Save(Folder / "result");
    ASSERT_EQ(Save.OpenFolder(), 0);
    ASSERT_EQ(Save.Start(true), 0);
    TFileStream &Stream = Save.Stream();
    TMemoryStream Model;
    std::mt19937 Random(7);
    std::int64_t Written = 0;
    const std::int64_t Block = TransferBlockSize;
    std::vector<std::uint8_t> Data(3 * Block);
    for (auto &B : Data)
        B = static_cast<std::uint8_t>(Random());
    for (int Step = 0; Step < 300; ++Step) {
        const unsigned Kind = Random() % 10;
        if (Kind < 6) {
            const std::int64_t Count = Kind == 0 ? Block + static_cast<std::int64_t>(Random() % Block)
                                                 : static_cast<std::int64_t>(Random() % 150000);
            const std::int64_t From = static_cast<std::int64_t>(Random() % (Data.size() - Count));
            Stream.WriteBuffer(Data.data() + From, Count);
            Model.WriteBuffer(Data.data() + From, Count);
            Written += Count;
        } else if (Kind < 8) {
            const std::int64_t To = static_cast<std::int64_t>(Random() % (4 * Block));
            EXPECT_EQ(Stream.Seek(To, TSeekOrigin::soBeginning), Model.Seek(To, TSeekOrigin::soBeginning));
        } else if (Kind == 8) {
            const std::int64_t Size = static_cast<std::int64_t>(Random() % (4 * Block));
            Stream.SetSize(Size);
            Model.SetSize(Size);
            // A file keeps its position past a cut; the model clamps it, so both are put in one place.
            Stream.SetPosition(Model.Position());
        } else {
            EXPECT_EQ(Stream.Size(), Model.Size());
            EXPECT_EQ(Stream.Position(), Model.Position());
        }
    }
    Stream.Flush();
    EXPECT_EQ(Stream.BytesWritten(), Written);
    EXPECT_EQ(Stream.LastError(), 0);
    const auto Got = Contents(Stream);
    ASSERT_EQ(static_cast<std::int64_t>(Got.size()), Model.Size());
    EXPECT_TRUE(std::equal(Got.begin(), Got.end(), Model.Memory())) << "the file differs from the model";
}

// A write that fails behind the caller is reported, at a later write or at the flush, with the
// system's reason in the message and in LastError; the failure stays.
TEST(WriteBehindTest, FailedWriteIsReportedWithTheSystemsReason) {
    const velmora::testing::TScratchFolder Folder;
    const std::string Name = Folder.Write("read-only", "x");
    native::TFileHandle ReadOnly;
    ASSERT_EQ(native::Open(Name, native::TOpenMode::Read, ReadOnly), 0);
    TFileStream::TUse Use;
    Use.DropUnwritten = true;
    Use.Held = false;
    TFileStream Stream(std::move(ReadOnly), Name, std::move(Use));
    const std::vector<std::uint8_t> Data(102400, 0xAB);
    std::string Message;
    try {
        for (int I = 0; I < 100; ++I)
            Stream.WriteBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
        Stream.Flush();
    } catch (const EWriteError &Error) {
        Message = Error.what();
    }
    ASSERT_NE(Stream.LastError(), 0);
    EXPECT_EQ(Message, "Stream write error. " + native::ErrorText(Stream.LastError()));
    EXPECT_THROW(Stream.Flush(), EWriteError) << "the failure stays";
}

// Reading ahead, started before the first read or not, gives the file's bytes exactly as plain reads
// would, in pieces of any size, through every refill of its blocks, copied or lent in place (mixed);
// a read that fails is told where the reading reaches it, not before, and the next read asks the file
// again.
TEST(ReadAheadTest, GivesTheFileAsPlainReadsWouldAndTellsAFailureWhereItIs) {
    const std::int64_t Size = 5 * TransferBlockCount * static_cast<std::int64_t>(TransferBlockSize) + 777;
    const auto ByteAt = [](std::int64_t Offset) { return static_cast<std::uint8_t>((Offset * 131) >> 3); };
    for (const bool Lending : {false, true})
        for (const bool Started : {false, true}) {
            for (const std::int64_t FailAt : {std::int64_t{-1}, Size / 2}) {
                SCOPED_TRACE(std::string(Started ? "started" : "not started") +
                             (FailAt < 0 ? "" : ", failing") + (Lending ? ", lending" : ""));
                std::atomic<bool> Failing{FailAt >= 0};
                TReadAhead Reader(
                    [&](std::uint8_t *Data, std::size_t Length, std::int64_t Offset) -> std::int64_t {
                        if (Failing && Offset + static_cast<std::int64_t>(Length) > FailAt)
                            return -1;
                        const std::int64_t Count =
                            std::min<std::int64_t>(static_cast<std::int64_t>(Length), Size - Offset);
                        for (std::int64_t I = 0; I < Count; ++I)
                            Data[I] = ByteAt(Offset + I);
                        return std::max<std::int64_t>(Count, 0);
                    });
                const std::int64_t From = 36;
                if (Started)
                    Reader.Start(From);
                std::mt19937 Random(7);
                std::vector<std::uint8_t> Buffer(300000);
                std::int64_t Position = From;
                for (;;) {
                    const auto Want = static_cast<std::size_t>(Random() % Buffer.size() + 1);
                    const std::uint8_t *Bytes = Buffer.data();
                    const std::int64_t Got = Lending && Random() % 2 == 0
                                                 ? Reader.Lend(Bytes, Want, Position)
                                                 : Reader.Read(Buffer.data(), Want, Position);
                    if (Got < 0) {
                        ASSERT_GE(FailAt, 0);
                        // Every byte before the failing block came first.
                        EXPECT_GT(Position + static_cast<std::int64_t>(TransferBlockSize), FailAt);
                        Failing = false;
                        continue;
                    }
                    if (Got == 0)
                        break;
                    for (std::int64_t I = 0; I < Got; ++I)
                        ASSERT_EQ(Bytes[I], ByteAt(Position + I)) << Position + I;
                    Position += Got;
                }
                EXPECT_EQ(Position, Size);
                EXPECT_FALSE(Failing);
            }
        }
}
