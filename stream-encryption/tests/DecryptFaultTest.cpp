// Stream decryption through the loader seam: every failure fails cleanly, leaves the output as
// documented, and the costly derivation runs only for a plausible container.

#include "FakeLibCrypto.h"
#include "FaultCases.h"
#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

using namespace velmora;
using namespace velmora::testing;

namespace {

const TBytes ThePassword = Password("fault password");
// Compared in full with the message raised, so any change of wording in the library breaks these
// tests.
const char AuthenticationFailed[] =
    "AES-256-GCM authentication failed. The password is incorrect or the encrypted data has been modified.";
constexpr std::int64_t Limit = 68719476704; // 2^36 - 32

// A container of FaultPlainSize bytes under the fake's cheap derivation, made once.
const TByteVector &FaultContainer() {
    // The initializer runs on the first call only, and its fake is gone before the container is
    // returned. The tests here reach this call before they construct a fake of their own, so the
    // two never overlap.
    static const TByteVector Container = [] {
        TFakeLibCrypto Fake;
        TMemoryStream In, Out;
        Fill(In, Pattern(FaultPlainSize));
        EncryptAES256Stream(ThePassword, &In, &Out);
        return Contents(Out);
    }();
    return Container;
}

// An input holding a container and an output that already holds FaultStart bytes of 0x77.
// Decryption writes from the output's position on, so the tests can tell the caller's earlier
// bytes from what the operation wrote.
struct TStreams {
    TFailingStream In, Out;
    explicit TStreams(const TByteVector &Container = FaultContainer()) {
        Fill(In, Container);
        Fill(Out, TByteVector(FaultStart, 0x77));
        Out.SetPosition(FaultStart);
    }
    // The size is compared first: on an output cut below FaultStart the && stops before a range
    // past its end is read.
    bool PrefixIntact() {
        return Out.Size() >= FaultStart &&
               TByteVector(Out.Memory(), Out.Memory() + FaultStart) == TByteVector(FaultStart, 0x77);
    }
    // Everything from the start position to the end, including bytes that were only sized and
    // never written. The output must still hold its prefix, or the range would run backwards.
    TByteVector Plaintext() { return TByteVector(Out.Memory() + FaultStart, Out.Memory() + Out.Size()); }
};

// What a failed call must leave behind. Written and Size differ because the output is sized for
// the whole plaintext before the first chunk is written: an early failure has Written 0 but Size
// L.
struct TExpected {
    const std::type_info *Type;
    std::string Message;
    std::int64_t Written;
    std::int64_t Size; // output size afterwards, from the start position on
};

// Occurrence counts the calls of that name from 1, the failing one included. It is needed because
// some functions are called more than once, with another message or another number of bytes
// written each time.
TExpected ExpectedFor(const std::string &Call, int Occurrence) {
    const std::int64_t L = FaultPlainSize;
    if (Call == "EVP_sha256" || Call == "PKCS5_PBKDF2_HMAC")
        return {&typeid(Exception), "OpenSSL PBKDF2-HMAC-SHA256 failed.", 0, L};
    if (Call == "EVP_CIPHER_CTX_new")
        return {&typeid(Exception), "EVP_CIPHER_CTX_new failed.", 0, L};
    if (Call == "EVP_aes_256_gcm")
        return {&typeid(Exception), "EVP_aes_256_gcm failed.", 0, L};
    if (Call == "EVP_DecryptInit_ex")
        return {&typeid(Exception),
                Occurrence == 1 ? "EVP_DecryptInit_ex failed."
                                : "EVP_DecryptInit_ex key/IV initialization failed.",
                0, L};
    // The first call sets the IV length, before any data. The second sets the tag, when all chunks
    // are already written, so L bytes are out. That failure does not cut the output back; only a
    // failed EVP_DecryptFinal_ex does.
    if (Call == "EVP_CIPHER_CTX_ctrl")
        return Occurrence == 1
                   ? TExpected{&typeid(Exception), "Unable to set GCM IV length.", 0, L}
                   : TExpected{&typeid(EDecryptionError), "Unable to set GCM authentication tag.", L, L};
    // Each chunk is written before the next is decrypted, so a failure of the third update leaves
    // (3 - 1) * Chunk bytes written.
    if (Call == "EVP_DecryptUpdate")
        return {&typeid(EDecryptionError), "EVP_DecryptUpdate failed.", (Occurrence - 1) * Chunk, L};
    // The one failure here with Size 0: all L bytes were written, then the output was cut back to
    // its start position.
    if (Call == "EVP_DecryptFinal_ex")
        return {&typeid(EAuthenticationError), AuthenticationFailed, L, 0};
    ADD_FAILURE() << "no expectation for a failure of " << Call;
    return {};
}

// The exact sequence of a run without faults. The three updates are the three chunks of the
// plaintext. Of the 14 calls the first 12 can be made to fail; the context free and the cleanse
// have no result to fail with.
const std::vector<std::string> SuccessfulCalls{
    "EVP_sha256",          "PKCS5_PBKDF2_HMAC",   "EVP_CIPHER_CTX_new",  "EVP_aes_256_gcm",
    "EVP_DecryptInit_ex",  "EVP_CIPHER_CTX_ctrl", "EVP_DecryptInit_ex",  "EVP_DecryptUpdate",
    "EVP_DecryptUpdate",   "EVP_DecryptUpdate",   "EVP_CIPHER_CTX_ctrl", "EVP_DecryptFinal_ex",
    "EVP_CIPHER_CTX_free", "OPENSSL_cleanse"};

} // namespace

// Fails the first call, then the second and so on, with fresh streams and a fresh fake each time,
// until a run gets through with no call failed. A new libcrypto call in the decryption therefore
// needs an entry in SuccessfulCalls, a case in ExpectedFor if it can fail, and new counts below.
TEST(DecryptFaults, EveryFailingCallFailsCleanly) {
    // libcrypto reports success as 1. The 2 catches a check for "not zero" or "greater than zero",
    // which would let 0 or -1 fail correctly and still accept a wrong result.
    for (const int Result : {0, -1, 2}) {
        std::map<std::string, int> FailedCalls;
        for (int N = 1;; ++N) {
            SCOPED_TRACE("failing call " + std::to_string(N) + ", result " + std::to_string(Result));
            // The loop has no end condition of its own and leaves by the break below. This stops
            // it if that run never comes.
            ASSERT_LT(N, 100) << "the runs never succeeded";
            TStreams S;
            TFakeLibCrypto Fake;
            Fake.FailAt = N;
            Fake.FailureResult = Result;
            TProgressLog Progress;
            // The qualified name is needed: the variable Outcome is already in scope in its own
            // initializer and hides the function.
            const TOutcome Outcome = velmora::testing::Outcome(
                [&] { DecryptAES256Stream(ThePassword, &S.In, &S.Out, Progress.Event()); });

            EXPECT_TRUE(Fake.ReleasedCleanly(true));
            EXPECT_TRUE(S.PrefixIntact());
            // No call was failed, so N lies past the last call that can fail: N is 13 here, and N
            // - 1 gives the 12 checked below.
            if (Fake.FailedCall.empty()) {
                ASSERT_EQ(Outcome.Type, nullptr) << Outcome.Message;
                EXPECT_EQ(Fake.Calls, SuccessfulCalls);
                EXPECT_TRUE(S.Plaintext() == Pattern(FaultPlainSize));
                EXPECT_EQ(N - 1, 12) << "every call that can fail was failed once";
                break;
            }
            ++FailedCalls[Fake.FailedCall];
            const TExpected Expected = ExpectedFor(Fake.FailedCall, Fake.CountOf(Fake.FailedCall));
            // Has to be an ASSERT, since the next line dereferences the type.
            ASSERT_NE(Outcome.Type, nullptr) << "a failed " << Fake.FailedCall << " was reported as success";
            EXPECT_EQ(*Outcome.Type, *Expected.Type) << Outcome.Message;
            EXPECT_EQ(Outcome.Message, Expected.Message);
            EXPECT_EQ(S.Out.BytesWritten(), Expected.Written) << Fake.FailedCall;
            EXPECT_EQ(S.Out.Size(), FaultStart + Expected.Size) << Fake.FailedCall;
        }
        // 12 failures over 8 names: EVP_DecryptInit_ex and EVP_CIPHER_CTX_ctrl fail twice each,
        // EVP_DecryptUpdate three times, the other five once.
        EXPECT_EQ(FailedCalls.size(), 8u) << "every kind of call was failed";
    }
}

TEST(DecryptFaults, StreamFailuresLeaveTheOutputAsFarAsWritten) {
    const std::int64_t L = FaultPlainSize;
    struct TCase {
        const char *Name;
        // Bytes that can pass before the stream fails; -1 sets no limit.
        std::int64_t ReadLimit, WriteLimit;
        bool FailSetSize;
        bool Read;
        bool Derived; // the key was derived before the failure
        std::int64_t Written;
    };
    // The read limits follow the order of reads: 36 bytes of header, the 16 byte tag, then the
    // ciphertext. So 36 + 15 stops inside the tag, before the derivation, 52 lets both through and
    // fails on the first chunk, and 52 + Chunk + 1 leaves one byte of the second chunk.
    const TCase Cases[] = {
        {"output cannot be sized", -1, -1, true, false, false, 0},
        {"header unreadable", 0, -1, false, true, false, 0},
        {"header short", 35, -1, false, true, false, 0},
        {"tag short", 36 + 15, -1, false, true, false, 0},
        {"first chunk unreadable", 52, -1, false, true, true, 0},
        {"second chunk short", 52 + Chunk + 1, -1, false, true, true, Chunk},
        {"first write fails", -1, 0, false, false, true, 0},
        {"chunk partly written", -1, Chunk + 7, false, false, true, Chunk + 7},
        {"last chunk partly written", -1, L - 1, false, false, true, L - 1},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TStreams S;
        TFakeLibCrypto Fake;
        S.In.ReadLimit = Case.ReadLimit;
        S.Out.WriteLimit = Case.WriteLimit;
        S.Out.FailSetSize = Case.FailSetSize;
        const TOutcome Outcome =
            velmora::testing::Outcome([&] { DecryptAES256Stream(ThePassword, &S.In, &S.Out); });
        ASSERT_NE(Outcome.Type, nullptr);
        EXPECT_EQ(*Outcome.Type, Case.Read ? typeid(EReadError) : typeid(EWriteError));
        EXPECT_EQ(Outcome.Message, Case.Read ? "Stream read error" : "Stream write error");
        EXPECT_TRUE(Fake.ReleasedCleanly(true));
        EXPECT_EQ(Fake.CountOf("PKCS5_PBKDF2_HMAC"), Case.Derived ? 1 : 0);
        EXPECT_TRUE(S.PrefixIntact());
        EXPECT_EQ(S.Out.BytesWritten(), Case.Written);
        // If the output can't be sized it still ends at its prefix. Otherwise it keeps the full
        // size, however little was written, as stream errors do not cut it back.
        EXPECT_EQ(S.Out.Size(), FaultStart + (Case.FailSetSize ? 0 : L));
    }
}

// A write that fails, at once or only at the next write or the flush as a file written behind does,
// fails the decryption whichever write it is, the very last included. Where the failure is still
// unheard of when the data proves not authentic, the cut back comes first: no plaintext is left, and
// the write error is what the caller hears.
TEST(DecryptFaults, EveryFailingWriteFailsTheOperation) {
    TByteVector Tampered = FaultContainer();
    // Offset 40 is the fifth byte of the ciphertext, which starts at 36, so the header still
    // passes and only the tag check can notice.
    Tampered[40] ^= 1;
    const auto Run = [](const TByteVector &Container, TFailingWriteStream &Out, int AbortAt) {
        TFailingStream In;
        Fill(In, Container);
        // The prefix the output holds already; its write is not one of the operation's.
        const int FailingWrite = std::exchange(Out.FailingWrite, 0);
        Fill(Out, TByteVector(FaultStart, 0x77));
        Out.SetPosition(FaultStart);
        // Filling in the prefix went through the same stream. Counting from zero again makes write
        // 1 the first chunk.
        Out.WritesSeen = 0;
        Out.FailingWrite = FailingWrite;
        TProgressLog Progress;
        Progress.AbortAt = AbortAt;
        return velmora::testing::Outcome(
            [&] { DecryptAES256Stream(ThePassword, &In, &Out, Progress.Event()); });
    };
    int Writes = 0;
    {
        TFakeLibCrypto Fake;
        TFailingWriteStream Out;
        // A run without faults counts the writes, so that the loops below cover each one.
        ASSERT_EQ(Run(FaultContainer(), Out, 0).Type, nullptr);
        Writes = Out.WritesSeen;
    }
    ASSERT_EQ(Writes, 3) << "one write per chunk";
    for (const bool Deferred : {false, true}) {
        for (const bool Authentic : {true, false}) {
            for (int N = 1; N <= Writes; ++N) {
                SCOPED_TRACE(std::string(Deferred ? "deferred failure of write " : "failure of write ") +
                             std::to_string(N) + (Authentic ? "" : ", data altered"));
                TFakeLibCrypto Fake;
                TFailingWriteStream Out;
                Out.FailingWrite = N;
                Out.Deferred = Deferred;
                const TOutcome Outcome = Run(Authentic ? FaultContainer() : Tampered, Out, 0);
                ASSERT_NE(Outcome.Type, nullptr) << "a failed write was reported as success";
                EXPECT_EQ(*Outcome.Type, typeid(EWriteError)) << Outcome.Message;
                EXPECT_EQ(Outcome.Message, "Stream write error");
                EXPECT_TRUE(Fake.ReleasedCleanly(true));
                // Only the last write's failure is still unheard of when the tag is checked.
                const bool Checked = Fake.CountOf("EVP_DecryptFinal_ex") == 1;
                // A failure raised at once ends the run before the tag check. A deferred one
                // surfaces at the next write, so failures of writes 1 and 2 also come too early;
                // only write 3 has no later write to report it.
                EXPECT_EQ(Checked, Deferred && N == Writes);
                if (Checked && !Authentic) {
                    EXPECT_EQ(Out.Size(), FaultStart) << "plaintext left after an authentication failure";
                }
            }
        }
        SCOPED_TRACE(Deferred ? "deferred failure of the last chunk, then an abort"
                              : "failure of the last chunk, then an abort");
        TFakeLibCrypto Fake;
        TFailingWriteStream Out;
        Out.FailingWrite = Writes;
        Out.Deferred = Deferred;
        // The third report follows the last chunk's write. An abort normally returns without an
        // exception, so a deferred failure of that write would go unheard if it were not looked
        // for on this way out too.
        const TOutcome Outcome = Run(FaultContainer(), Out, 3);
        ASSERT_NE(Outcome.Type, nullptr);
        EXPECT_EQ(*Outcome.Type, typeid(EWriteError));
        EXPECT_TRUE(Fake.ReleasedCleanly(true));
    }
}

TEST(DecryptFaults, ProgressHandlerAbortOrExceptionReleasesEverything) {
    // Report 1 comes with chunks still to do, report 3 after the last one, where only the tag
    // check is left to skip.
    for (const int At : {1, 3}) {
        for (const bool Raise : {false, true}) {
            SCOPED_TRACE((Raise ? "raise at report " : "abort at report ") + std::to_string(At));
            TStreams S;
            TFakeLibCrypto Fake;
            TProgressLog Progress;
            (Raise ? Progress.RaiseAt : Progress.AbortAt) = At;
            const TOutcome Outcome = velmora::testing::Outcome(
                [&] { DecryptAES256Stream(ThePassword, &S.In, &S.Out, Progress.Event()); });
            if (Raise) {
                EXPECT_EQ(Outcome.Message, "Progress handler failed.");
            } else {
                EXPECT_EQ(Outcome.Type, nullptr) << "an abort returns normally";
            }
            EXPECT_TRUE(Fake.ReleasedCleanly(true));
            EXPECT_EQ(Fake.CountOf("EVP_DecryptFinal_ex"), 0) << "no tag check";
            // The one call is the IV length; the tag was never handed over.
            EXPECT_EQ(Fake.CountOf("EVP_CIPHER_CTX_ctrl"), 1);
            // The last chunk is shorter than Chunk, so after report 3 the count is FaultPlainSize
            // and not 3 * Chunk.
            const std::int64_t Written = std::min<std::int64_t>(At * Chunk, FaultPlainSize);
            EXPECT_EQ(S.Out.BytesWritten(), Written);
            const TByteVector Plain = Pattern(FaultPlainSize), Left = S.Plaintext();
            // The comparison below reads Written bytes from Left, so its size has to be settled
            // first.
            ASSERT_EQ(Left.size(), Plain.size()) << "the output keeps its size";
            EXPECT_TRUE(std::equal(Plain.begin(), Plain.begin() + Written, Left.begin()))
                << "the plaintext so far is left, unauthenticated";
            EXPECT_TRUE(S.PrefixIntact());
        }
    }
}

TEST(DecryptFaults, DerivationFollowsTheMagicLengthAndTagReads) {
    TStreams S;
    TFakeLibCrypto Fake;
    // The input logs its reads into the fake's own call list, which gives one sequence in which
    // reads and libcrypto calls can be ordered against each other.
    S.In.EventLog = &Fake.Calls;
    DecryptAES256Stream(ThePassword, &S.In, &S.Out);
    const std::int64_t Size = FaultPlainSize + 52;
    ASSERT_GE(Fake.Calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(Fake.Calls.begin(), Fake.Calls.begin() + 4),
              (std::vector<std::string>{"read 0 36", "read " + std::to_string(Size - 16) + " 16",
                                        "EVP_sha256", "PKCS5_PBKDF2_HMAC"}));
    // Counted from the first EVP_DecryptInit_ex: +1 is the IV length, +2 the key and IV, +3 the
    // first read of ciphertext. The input has to go back to offset 36 for it, having read the tag
    // at the end.
    EXPECT_EQ(Fake.Calls[Fake.IndexOf("EVP_DecryptInit_ex") + 3], "read 36 102400")
        << "ciphertext from offset 36";
}

TEST(DecryptFaults, MultiChunkTamperingIsCutBackAfterEveryChunkWasWritten) {
    TByteVector Container = FaultContainer();
    // The last byte of the tag, so all the ciphertext is unchanged.
    Container.back() ^= 1;
    TStreams S(Container);
    TFakeLibCrypto Fake;
    EXPECT_TRUE(RaisesExactly<EAuthenticationError>([&] { DecryptAES256Stream(ThePassword, &S.In, &S.Out); },
                                                    AuthenticationFailed));
    // BytesWritten counts what was ever written and does not drop when the output is cut back.
    EXPECT_EQ(S.Out.BytesWritten(), FaultPlainSize) << "all chunks decrypted and written first";
    EXPECT_EQ(S.Out.Size(), FaultStart);
    EXPECT_TRUE(S.PrefixIntact());
    EXPECT_TRUE(Fake.ReleasedCleanly(true));
}

TEST(DecryptFaults, EmptyPasswordFailsAfterTheChecksWithNothingWritten) {
    TStreams S;
    TFakeLibCrypto Fake;
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { DecryptAES256Stream({}, &S.In, &S.Out); },
                                                  "Password must not be empty."));
    // The password is refused before a digest is fetched or a context made, yet the cleanup still
    // runs.
    EXPECT_EQ(Fake.Calls, std::vector<std::string>{"OPENSSL_cleanse"});
    EXPECT_EQ(S.Out.BytesWritten(), 0);
    // The output was sized for the plaintext before the password was looked at, and it stays so.
    EXPECT_EQ(S.Out.Size(), FaultStart + FaultPlainSize);
}

TEST(DecryptFaults, ShortInputNeverSizesTheOutputBelowItsStart) {
    // No input, part of a header, and one byte less than the smallest container. For 51 the
    // plaintext size would come to 51 - 52 = -1, and sizing to FaultStart - 1 would cut into the
    // caller's prefix.
    for (const std::size_t Length : {0, 20, 51}) {
        SCOPED_TRACE(Length);
        TStreams S(TByteVector(FaultContainer().begin(),
                               FaultContainer().begin() + static_cast<std::ptrdiff_t>(Length)));
        // The qualified call bypasses the override that records sizes, so SizesSet holds only what
        // the decryption asks for.
        S.Out.TMemoryStream::SetSize(100); // older content after the start
        TFakeLibCrypto Fake;
        EXPECT_NE(velmora::testing::Outcome([&] { DecryptAES256Stream(ThePassword, &S.In, &S.Out); }).Type,
                  nullptr);
        EXPECT_EQ(S.Out.SizesSet, std::vector<std::int64_t>{FaultStart}) << "held at the start";
        EXPECT_EQ(Fake.CountOf("PKCS5_PBKDF2_HMAC"), 0);
        EXPECT_TRUE(Fake.ReleasedCleanly(true));
    }
}

TEST(DecryptFaults, CiphertextBeyondTheGcmLimitIsRefusedBeforeDerivationOrWriting) {
    const TByteVector Header(FaultContainer().begin(), FaultContainer().begin() + 36);
    {
        TFakeLibCrypto Fake;
        // The stream reports a size it has no bytes for beyond the header. Taking off the 52 bytes
        // of header and tag leaves Limit + 1, one byte too many.
        TReportedSizeStream In(52 + Limit + 1, Header), Out(FaultStart);
        Out.SetPosition(FaultStart);
        EXPECT_TRUE(RaisesExactly<ENotAContainerError>([&] { DecryptAES256Stream(ThePassword, &In, &Out); },
                                                       "Encrypted stream is too large for AES-256-GCM."));
        EXPECT_EQ(Out.SizesSet, std::vector<std::int64_t>{FaultStart})
            << "never sized for the refused plaintext";
        EXPECT_EQ(Out.BytesWritten, 0);
        EXPECT_EQ(Fake.CountOf("PKCS5_PBKDF2_HMAC"), 0);
        EXPECT_TRUE(Fake.ReleasedCleanly(true));
    }
    {
        // Wrong magic is reported first, whatever the size.
        TFakeLibCrypto Fake;
        // Too large as well, but without a header to read the magic from, so both checks would
        // refuse it and the message shows which comes first.
        TReportedSizeStream In(52 + Limit + 1), Out(0);
        EXPECT_TRUE(RaisesExactly<ENotAContainerError>([&] { DecryptAES256Stream(ThePassword, &In, &Out); },
                                                       "Invalid AES-256-GCM file format."));
    }
    {
        // The limit itself is accepted: sized for it, then decrypted until the caller stops.
        TFakeLibCrypto Fake;
        TReportedSizeStream In(52 + Limit, Header), Out(FaultStart);
        Out.SetPosition(FaultStart);
        TProgressLog Progress;
        // Without the abort the run would go through some 64 GiB. One chunk is enough to show that
        // the size was accepted.
        Progress.AbortAt = 1;
        DecryptAES256Stream(ThePassword, &In, &Out, Progress.Event());
        EXPECT_EQ(Out.SizesSet, std::vector<std::int64_t>{FaultStart + Limit});
        EXPECT_EQ(Out.BytesWritten, Chunk);
    }
}
