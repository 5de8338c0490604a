#include "platform/FileTransfer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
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
