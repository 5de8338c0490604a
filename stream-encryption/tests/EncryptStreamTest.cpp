// Stream encryption against the real libcrypto, checked by an independent EVP decryption.

#include "EvpReference.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Must equal the chunk length used by the encryption, as the expected progress values and the
// lengths around a chunk boundary are worked out from it.
constexpr std::int64_t Chunk = 102400;

// Repeatable bytes from a linear congruential generator: the same Count and Seed give the same
// result, so a test can build its expected data anew. Unsigned arithmetic wraps by definition, and
// the top byte is taken because the low bits of such a generator repeat after short periods.
TByteVector Pattern(std::size_t Count, std::uint8_t Seed = 1) {
    TByteVector Out(Count);
    std::uint32_t X = Seed * 2654435761u + 1;
    for (auto &B : Out) {
        X = X * 1103515245u + 12345u;
        B = static_cast<std::uint8_t>(X >> 24);
    }
    return Out;
}

const TBytes ThePassword = Password("correct horse battery staple");

// Holds no state; the test parameter is the plaintext length.
class EncryptLengths : public ::testing::TestWithParam<std::int64_t> {};

} // namespace

// Each length in the output after a 7-byte prefix and over older, longer content: the container is
// L + 52 bytes with the magic first, the prefix survives, the rest is cut, progress is reported per
// chunk ending at exactly 100, and an independent decryption authenticates it.
TEST_P(EncryptLengths, ContainerDecryptsIndependently) {
    const std::int64_t L = GetParam();
    const TByteVector Plain = Pattern(static_cast<std::size_t>(L));
    TMemoryStream In, Out;
    Fill(In, Plain);
    // The old content reaches 100 bytes past the end of the coming container, so the exact size
    // checked below is met only if the output is also cut.
    Fill(Out, TByteVector(static_cast<std::size_t>(L + 52 + 7 + 100), 0x5A));
    Out.SetPosition(7);
    TProgressLog Progress;

    EncryptAES256Stream(ThePassword, &In, &Out, Progress.Event());

    ASSERT_EQ(Out.Size(), 7 + L + 52);
    EXPECT_EQ(Out.Position(), 7 + L + 52);
    const TByteVector All = Contents(Out);
    EXPECT_EQ(TByteVector(All.begin(), All.begin() + 7), TByteVector(7, 0x5A)) << "bytes before the start";
    const TByteVector Container(All.begin() + 7, All.end());
    EXPECT_EQ(0, std::memcmp(Container.data(), "KVOGCM01", 8));

    std::vector<double> Expected;
    // The values are compared exactly, so the division comes before the multiplication: at the end
    // Done / L is 1.0 and gives 100.0. For L = Chunk + 1 the reports are about 99.999 and 100; for
    // L = 0 the list stays empty.
    for (std::int64_t Done = 0; Done < L;) {
        Done += std::min(Chunk, L - Done);
        Expected.push_back(static_cast<double>(Done) / static_cast<double>(L) * 100.0);
    }
    EXPECT_EQ(Progress.Values, Expected);
    // Calling back() on an empty vector is undefined, and length 0 gives no reports.
    if (L > 0) {
        EXPECT_EQ(Progress.Values.back(), 100.0) << "exactly 100 at the end";
    }

    // The default iteration count applies here, since the real library derives the key with the
    // full count.
    const auto Opened = ReferenceOpen(ThePassword, Container);
    ASSERT_TRUE(Opened.has_value()) << "independent decryption failed to authenticate";
    EXPECT_TRUE(*Opened == Plain);
}

// Empty input, a single byte, both sides of a chunk boundary, and three full chunks with a 17-byte
// rest, which makes four reports.
INSTANTIATE_TEST_SUITE_P(Lengths, EncryptLengths,
                         ::testing::Values(0, 1, Chunk - 1, Chunk, Chunk + 1, 3 * Chunk + 17));

TEST(EncryptStream, TwoContainersOfTheSameInputDifferInSaltAndIV) {
    const TByteVector Plain = Pattern(1000);
    TMemoryStream In, A, B;
    Fill(In, Plain);
    EncryptAES256Stream(ThePassword, &In, &A);
    // Encryption starts at the current position, so without this rewind the second container would
    // hold no plaintext and differ for that reason alone.
    In.SetPosition(0);
    EncryptAES256Stream(ThePassword, &In, &B);
    const TByteVector X = Contents(A), Y = Contents(B);
    EXPECT_FALSE(std::equal(X.begin() + 8, X.begin() + 24, Y.begin() + 8)) << "salt";
    EXPECT_FALSE(std::equal(X.begin() + 24, X.begin() + 36, Y.begin() + 24)) << "IV";
    EXPECT_NE(X, Y);
}

TEST(EncryptStream, AbortLeavesFullSizeWithoutTag) {
    // Aborting at the first of two reports, and at the report after the last chunk: no tag is written
    // and the container does not authenticate.
    for (const int AbortAt : {1, 2}) {
        // Chunk + 5 bytes make two chunks and so two reports; at the second one all ciphertext is
        // written and just the tag is lacking.
        const TByteVector Plain = Pattern(Chunk + 5);
        TMemoryStream In, Out;
        Fill(In, Plain);
        TProgressLog Progress;
        Progress.AbortAt = AbortAt;
        EncryptAES256Stream(ThePassword, &In, &Out, Progress.Event());
        // No report may follow the one that aborted.
        EXPECT_EQ(Progress.Values.size(), static_cast<std::size_t>(AbortAt));
        ASSERT_EQ(Out.Size(), Chunk + 5 + 52) << "the output keeps its final size";
        const TByteVector All = Contents(Out);
        EXPECT_EQ(TByteVector(All.end() - 16, All.end()), TByteVector(16, 0)) << "tag left unwritten";
        EXPECT_FALSE(ReferenceOpen(ThePassword, All).has_value());
    }
}

TEST(EncryptStream, EmptyPasswordFailsAfterSizingBeforeWriting) {
    TMemoryStream In, Out;
    Fill(In, Pattern(300));
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Stream({}, &In, &Out); },
                                                  "Password must not be empty."));
    // The output has already grown to 352 bytes when the password is refused, and all of them must
    // still be zero.
    EXPECT_EQ(Out.Size(), 300 + 52);
    const TByteVector All = Contents(Out);
    EXPECT_TRUE(std::all_of(All.begin(), All.end(), [](std::uint8_t B) { return B == 0; }))
        << "nothing written";
}

TEST(EncryptStream, InputNotAtStartGivesCompleteContainerOfTheRest) {
    const TByteVector Plain = Pattern(5000);
    TMemoryStream In, Out;
    Fill(In, Plain);
    // Of the 5000 bytes 3766 remain from here, so the container has 3818 bytes.
    In.SetPosition(1234);
    EncryptAES256Stream(ThePassword, &In, &Out);
    EXPECT_EQ(Out.Size(), 5000 - 1234 + 52) << "sized from the remaining length";
    const auto Opened = ReferenceOpen(ThePassword, Contents(Out));
    ASSERT_TRUE(Opened.has_value());
    EXPECT_TRUE(*Opened == TByteVector(Plain.begin() + 1234, Plain.end()));
}

TEST(EncryptStream, RejectsMissingOrSharedStreamsFirst) {
    TMemoryStream Stream;
    // With both streams missing the input is named first, and the empty password is not reached.
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Stream({}, nullptr, nullptr); },
                                                  "InputStream is nil."));
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Stream({}, &Stream, nullptr); },
                                                  "OutputStream is nil."));
    // Content and a valid password leave sharing as the sole ground for refusal; the last check
    // would notice a resize or write made before it.
    Fill(Stream, Pattern(100));
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Stream(ThePassword, &Stream, &Stream); },
                                                  "InputStream and OutputStream must be different streams."));
    EXPECT_TRUE(Contents(Stream) == Pattern(100)) << "the shared stream is untouched";
}
