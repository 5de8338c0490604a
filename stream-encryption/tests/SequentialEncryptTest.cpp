// One-pass encryption of input whose length is unknown: from a stream that only goes forward, to
// another, into the very container EncryptAES256Stream makes.

#include "EvpReference.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr std::int64_t Chunk = 102400;

TByteVector Pattern(std::size_t Count) {
    TByteVector Out(Count);
    std::uint32_t X = 77;
    for (auto &B : Out) {
        X = X * 1103515245u + 12345u;
        B = static_cast<std::uint8_t>(X >> 24);
    }
    return Out;
}

const TBytes ThePassword = Password("correct horse battery staple");

class SequentialLengths : public ::testing::TestWithParam<std::int64_t> {};

} // namespace

// Each length in pieces of odd size, as a pipe hands them out: the container is L + 52 bytes, opens
// with the library's own decryption and an independent one, neither stream was sought or sized,
// nothing was read after the end, and progress counts bytes per full chunk.
TEST_P(SequentialLengths, RoundTripThroughPipes) {
    const std::int64_t L = GetParam();
    const TByteVector Plain = Pattern(static_cast<std::size_t>(L));
    TPipeStream In(Plain), Out;
    TProgressLog Progress;

    EncryptAES256Sequential(ThePassword, &In, &Out, Progress.Event());

    EXPECT_EQ(In.Refused + Out.Refused, 0) << "seek or size asked of a pipe";
    EXPECT_EQ(In.ReadsAfterEnd, 0);
    ASSERT_EQ(static_cast<std::int64_t>(Out.Written.size()), L + 52);
    EXPECT_EQ(0, std::memcmp(Out.Written.data(), "KVOGCM01", 8));
    std::vector<double> Expected;
    for (std::int64_t Done = 0; Done < L;) {
        Done += std::min(Chunk, L - Done);
        Expected.push_back(static_cast<double>(Done));
    }
    EXPECT_EQ(Progress.Values, Expected);

    TMemoryStream Box, Back;
    Fill(Box, Out.Written);
    DecryptAES256Stream(ThePassword, &Box, &Back);
    EXPECT_TRUE(Contents(Back) == Plain) << "library decryption differs";
    const auto Opened = ReferenceOpen(ThePassword, Out.Written);
    ASSERT_TRUE(Opened.has_value()) << "independent decryption failed to authenticate";
    EXPECT_TRUE(*Opened == Plain);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SequentialLengths,
                         ::testing::Values(0, 1, Chunk - 1, Chunk, Chunk + 1, 3 * Chunk + 17));

// An abort after the first chunk and a read that fails in the second each end the work with the
// header and the first chunk's ciphertext out, no tag, and nothing that authenticates.
TEST(SequentialEncrypt, AbortAndReadFailureLeaveAnUnfinishedContainer) {
    struct TCase {
        const char *Name;
        int AbortAt;
        std::int64_t FailAfter;
    } Cases[] = {{"abort", 1, -1}, {"read failure", 0, Chunk + 10}};
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPipeStream In(Pattern(3 * Chunk)), Out;
        In.FailAfter = Case.FailAfter;
        TProgressLog Progress;
        Progress.AbortAt = Case.AbortAt;
        if (Case.FailAfter >= 0)
            EXPECT_THROW(EncryptAES256Sequential(ThePassword, &In, &Out, Progress.Event()), EReadError);
        else
            EncryptAES256Sequential(ThePassword, &In, &Out, Progress.Event());
        EXPECT_EQ(Progress.Values, std::vector<double>{static_cast<double>(Chunk)});
        EXPECT_EQ(static_cast<std::int64_t>(Out.Written.size()), 36 + Chunk);
        EXPECT_FALSE(ReferenceOpen(ThePassword, Out.Written).has_value());
    }
}

TEST(SequentialEncrypt, RejectsWhatTheSizedFormRejects) {
    TPipeStream In(Pattern(10)), Out;
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Sequential({}, nullptr, &Out); },
                                                  "InputStream is nil."));
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Sequential(ThePassword, &In, &In); },
                                                  "InputStream and OutputStream must be different streams."));
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Sequential({}, &In, &Out); },
                                                  "Password must not be empty."));
    EXPECT_TRUE(Out.Written.empty());
}
