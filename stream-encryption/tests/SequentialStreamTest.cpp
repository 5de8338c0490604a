// One-pass encryption and decryption of input whose length is unknown: from a stream that only goes
// forward, into the very container EncryptAES256Stream makes, and back out of it.

#include "EvpReference.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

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

TByteVector SealedBySize(const TByteVector &Plain) {
    TMemoryStream In, Out;
    Fill(In, Plain);
    EncryptAES256Stream(ThePassword, &In, &Out);
    return Contents(Out);
}

// The output's bytes before the plaintext, which every outcome must leave as they are, and older bytes
// after them, which none may leave: the output ends where the plaintext ends.
const TByteVector Before = {'k', 'e', 'e', 'p'};

void PutBefore(TMemoryStream &Out) {
    TByteVector Old = Before;
    Old.insert(Old.end(), {'o', 'l', 'd'});
    Fill(Out, Old);
    Out.SetPosition(static_cast<std::int64_t>(Before.size()));
}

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
                         ::testing::Values(0, 1, Chunk - 16, Chunk - 1, Chunk, Chunk + 1, Chunk + 16,
                                           3 * Chunk + 17));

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

// Each length, from pieces of a size that splits the tag across reads and of one that doesn't: the
// plaintext follows the output's own bytes, the input was only read, forward and never after its end,
// and progress counts bytes up to the container's end.
TEST_P(SequentialLengths, DecryptsFromAPipe) {
    const std::int64_t L = GetParam();
    const TByteVector Plain = Pattern(static_cast<std::size_t>(L));
    const TByteVector Sealed = SealedBySize(Plain);
    for (const std::int64_t Piece : {std::int64_t{7}, std::int64_t{65536}}) {
        SCOPED_TRACE("pieces of " + std::to_string(Piece));
        TPipeStream In(Sealed);
        In.Piece = Piece;
        TMemoryStream Out;
        PutBefore(Out);
        TProgressLog Progress;

        DecryptAES256Sequential(ThePassword, &In, &Out, Progress.Event());

        EXPECT_EQ(In.Refused, 0) << "seek or size asked of a pipe";
        EXPECT_EQ(In.ReadsAfterEnd, 0);
        TByteVector Expected = Before;
        Expected.insert(Expected.end(), Plain.begin(), Plain.end());
        EXPECT_TRUE(Contents(Out) == Expected) << "plaintext differs";
        EXPECT_TRUE(std::is_sorted(Progress.Values.begin(), Progress.Values.end()));
        if (L > 0) {
            EXPECT_EQ(Progress.Values.back(), static_cast<double>(Sealed.size()));
        }
    }
}

// Whatever is wrong with the container, the class and message are the sized form's, and the output
// is left with only its own bytes: no plaintext that could not be authenticated survives.
TEST(SequentialDecrypt, RefusedContainersLeaveNoPlaintext) {
    const TByteVector Sealed = SealedBySize(Pattern(3 * Chunk + 5));
    const auto Changed = [&](std::size_t At) {
        TByteVector Bytes = Sealed;
        Bytes[At] ^= 1;
        return Bytes;
    };
    const TByteVector Short(Sealed.begin(), Sealed.begin() + 51);
    const TByteVector Cut(Sealed.begin(), Sealed.end() - 1);
    const TByteVector Head(Sealed.begin(), Sealed.begin() + 5);
    enum TRefusal { Authentication, Truncated, NotAContainer };
    const auto Raises = [](TRefusal Refusal, const std::function<void()> &Action) {
        switch (Refusal) {
        case Authentication:
            return RaisesExactly<EAuthenticationError>(
                Action, "AES-256-GCM authentication failed. The password "
                        "is incorrect or the encrypted data has been modified.");
        case Truncated:
            return RaisesExactly<ETruncatedContainerError>(Action, "Encrypted stream is truncated.");
        case NotAContainer:
            break;
        }
        return RaisesExactly<ENotAContainerError>(Action, "Invalid AES-256-GCM file format.");
    };
    struct TCase {
        const char *Name;
        TByteVector Input;
        const char *Password;
        TRefusal Refusal;
    } Cases[] = {
        {"wrong password", Sealed, "wrong", Authentication},
        {"changed ciphertext", Changed(36 + 2 * Chunk), nullptr, Authentication},
        {"changed tag", Changed(Sealed.size() - 1), nullptr, Authentication},
        {"last byte cut", TByteVector(Sealed.begin(), Sealed.end() - 1), nullptr, Authentication},
        {"shorter than a container", TByteVector(Sealed.begin(), Sealed.begin() + 51), nullptr, Truncated},
        {"head cut short", TByteVector(Sealed.begin(), Sealed.begin() + 5), nullptr, Truncated},
        {"empty", {}, nullptr, Truncated},
        {"not a container", Changed(0), nullptr, NotAContainer},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPipeStream In(Case.Input);
        TMemoryStream Out;
        PutBefore(Out);
        const TBytes Pw = Case.Password ? Password(Case.Password) : ThePassword;
        EXPECT_TRUE(Raises(Case.Refusal, [&] { DecryptAES256Sequential(Pw, &In, &Out); }));
        EXPECT_TRUE(Contents(Out) == Before) << "output holds " << Contents(Out).size() << " bytes";
    }
}

// An abort and a failed read end the work as the sized form's do: what was deciphered so far stays,
// and the caller, which asked for the stop or hears of the failure, decides what becomes of it.
TEST(SequentialDecrypt, AbortAndReadFailureStopAfterTheFirstChunk) {
    const TByteVector Plain = Pattern(3 * Chunk);
    for (const bool Abort : {true, false}) {
        SCOPED_TRACE(Abort ? "abort" : "read failure");
        TPipeStream In(SealedBySize(Plain));
        In.FailAfter = Abort ? -1 : 36 + Chunk + 16 + 10;
        TProgressLog Progress;
        Progress.AbortAt = Abort ? 1 : 0;
        TMemoryStream Out;
        if (Abort) {
            DecryptAES256Sequential(ThePassword, &In, &Out, Progress.Event());
        } else {
            EXPECT_THROW(DecryptAES256Sequential(ThePassword, &In, &Out, Progress.Event()), EReadError);
        }
        EXPECT_EQ(Progress.Values.size(), 1u);
        EXPECT_EQ(Out.Size(), Chunk);
    }
}

// An output that could not be cut back after a failed authentication is refused before the input is
// read or a byte written, with the reason: one that can't seek, and one whose resize does nothing,
// whether or not it happens to be as long as the output's start already.
TEST(SequentialDecrypt, RefusesAnOutputItCannotCutBack) {
    class TFixedSize final : public TMemoryStream {
    public:
        void SetSize(std::int64_t) override {}
    };
    TPipeStream Pipe;
    TFixedSize Empty, Filled;
    Fill(Filled, Before);
    Filled.SetPosition(2);
    const char NotSeekable[] = "OutputStream cannot be cut back: it is not seekable.";
    const char FixedSize[] = "OutputStream cannot be cut back: its size does not follow a resize.";
    const struct {
        const char *Name;
        TStream *Output;
        const char *Message;
    } Cases[] = {{"pipe", &Pipe, NotSeekable},
                 {"empty, fixed size", &Empty, FixedSize},
                 {"filled, fixed size", &Filled, FixedSize}};
    const TByteVector Sealed = SealedBySize(Pattern(Chunk + 5));
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPipeStream In(Sealed);
        EXPECT_TRUE(RaisesExactly<EUncuttableOutputError>(
            [&] { DecryptAES256Sequential(ThePassword, &In, Case.Output); }, Case.Message));
        EXPECT_EQ(In.BytesRead(), 0u);
    }
    EXPECT_TRUE(Pipe.Written.empty());
    EXPECT_EQ(Empty.Size(), 0);
    EXPECT_TRUE(Contents(Filled) == Before);
}
