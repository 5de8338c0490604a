#include "platform/Streams.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace velmora;

namespace {
TBytes Iota(std::size_t N) {
    TBytes B(N);
    std::iota(B.begin(), B.end(), std::uint8_t{1});
    return B;
}

// Hands out at most a few bytes per call, so the exact-count loops must repeat.
class TTrickleStream : public TMemoryStream {
public:
    std::int64_t Read(void *Buffer, std::int64_t Count) override {
        return TMemoryStream::Read(Buffer, std::min<std::int64_t>(Count, 3));
    }
    std::int64_t Write(const void *Buffer, std::int64_t Count) override {
        return TMemoryStream::Write(Buffer, std::min<std::int64_t>(Count, 3));
    }
};
} // namespace

TEST(MemoryStream, StartsEmptyAndGrowsAsWritten) {
    TMemoryStream S;
    EXPECT_EQ(S.Size(), 0);
    EXPECT_EQ(S.Position(), 0);
    const TBytes Data = Iota(10);
    S.WriteBuffer(Data.data(), 10);
    EXPECT_EQ(S.Size(), 10);
    EXPECT_EQ(S.Position(), 10);
    S.SetPosition(4);
    EXPECT_EQ(S.Size(), 10);
    EXPECT_EQ(S.Position(), 4) << "reading Size leaves Position alone";
    std::uint8_t Out[3];
    S.ReadBuffer(Out, 3);
    EXPECT_EQ(TBytes(Out, Out + 3), TBytes(Data.begin() + 4, Data.begin() + 7));
}

TEST(MemoryStream, SetSizeTruncatesAndExtends) {
    TMemoryStream S;
    const TBytes Data = Iota(10);
    S.WriteBuffer(Data.data(), 10);
    S.SetSize(4);
    EXPECT_EQ(S.Size(), 4);
    EXPECT_LE(S.Position(), 4);
    S.SetSize(100);
    EXPECT_EQ(S.Size(), 100);
    EXPECT_TRUE(std::equal(Data.begin(), Data.begin() + 4, S.Memory()));
}

TEST(MemoryStream, ShortReadRaisesReadError) {
    TMemoryStream S;
    const TBytes Data = Iota(5);
    S.WriteBuffer(Data.data(), 5);
    S.SetPosition(0);
    std::uint8_t Out[6];
    try {
        S.ReadBuffer(Out, 6);
        FAIL() << "no error";
    } catch (const EReadError &E) {
        EXPECT_EQ(E.Message(), u"Stream read error");
    }
}

TEST(MemoryStream, WritingPastTheEndFillsTheGap) {
    TMemoryStream S;
    S.SetPosition(5);
    const std::uint8_t B = 7;
    S.WriteBuffer(&B, 1);
    EXPECT_EQ(S.Size(), 6);
    EXPECT_EQ(S.Memory()[5], 7);
}

TEST(Stream, ExactTransfersRepeatPartialOnes) {
    TTrickleStream S;
    const TBytes Data = Iota(100);
    S.WriteBuffer(Data.data(), 100);
    EXPECT_EQ(S.Size(), 100);
    S.SetPosition(0);
    TBytes Out(100);
    S.ReadBuffer(Out.data(), 100);
    EXPECT_EQ(Out, Data);
}

TEST(MemoryStream, AdoptsAndHandsOverBytesWithoutCopying) {
    TBytes Data = Iota(64);
    const std::uint8_t *Storage = Data.data();
    TMemoryStream S(std::move(Data));
    EXPECT_EQ(S.Position(), 0);
    EXPECT_EQ(S.Size(), 64);
    EXPECT_EQ(S.Memory(), Storage);
    S.SetPosition(10);
    const TBytes Back = S.TakeBytes();
    EXPECT_EQ(Back.data(), Storage);
    EXPECT_EQ(Back, Iota(64));
    EXPECT_EQ(S.Size(), 0);
    EXPECT_EQ(S.Position(), 0);
}
