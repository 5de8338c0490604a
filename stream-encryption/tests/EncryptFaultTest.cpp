// Stream encryption through the loader seam: every failure of the library, of the streams and of the
// progress handler fails cleanly and leaves the output as documented.

#include "FakeLibCrypto.h"
#include "FaultCases.h"
#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmora;
using namespace velmora::testing;

namespace {

const TBytes ThePassword = Password("fault password");

// What a run with one failed call must show. Type is a pointer because std::type_info cannot be
// copied; the tests compare the objects it points to.
struct TExpected {
    const std::type_info *Type;
    std::string Message;
    std::int64_t Written; // bytes written from the start position on
};

// What a failure of the given call, at its Occurrence-th use, must give.
TExpected ExpectedFor(const std::string &Call, int Occurrence) {
    // The sizes follow the container layout: 36 header bytes (8 magic, 16 salt, 12 IV), L bytes of
    // ciphertext, then a 16-byte tag. Written therefore tells how far the run had come: 0 before
    // the header, 36 once it is out, 36 + L when just the tag is lacking.
    const std::int64_t L = FaultPlainSize;
    if (Call == "RAND_bytes")
        return {&typeid(Exception), "OpenSSL RAND_bytes failed.", 0};
    // A null digest is handed on to the derivation, which refuses it, so both failures surface
    // with the same message.
    if (Call == "EVP_sha256" || Call == "PKCS5_PBKDF2_HMAC")
        return {&typeid(Exception), "OpenSSL PBKDF2-HMAC-SHA256 failed.", 0};
    // The header goes out after the key is derived and before the context is created, so from here
    // on at least 36 bytes have been written.
    if (Call == "EVP_CIPHER_CTX_new")
        return {&typeid(Exception), "EVP_CIPHER_CTX_new failed.", 36};
    if (Call == "EVP_aes_256_gcm")
        return {&typeid(Exception), "EVP_aes_256_gcm failed.", 36};
    // Initialization takes two steps, the cipher alone and then key and IV, with the IV length set
    // between them; the occurrence tells which step failed.
    if (Call == "EVP_EncryptInit_ex")
        return {&typeid(Exception),
                Occurrence == 1 ? "EVP_EncryptInit_ex failed."
                                : "EVP_EncryptInit_ex key/IV initialization failed.",
                36};
    // The first control call sets the IV length before there is any ciphertext, the second fetches
    // the tag after all of it is written.
    if (Call == "EVP_CIPHER_CTX_ctrl")
        return Occurrence == 1
                   ? TExpected{&typeid(Exception), "Unable to set GCM IV length.", 36}
                   : TExpected{&typeid(Exception), "Unable to retrieve GCM authentication tag.", 36 + L};
    // Each chunk is written before the next one is encrypted: a failure at the third update has
    // let two chunks out, 36 + 2 * Chunk bytes.
    if (Call == "EVP_EncryptUpdate")
        return {&typeid(Exception), "EVP_EncryptUpdate failed.", 36 + (Occurrence - 1) * Chunk};
    if (Call == "EVP_EncryptFinal_ex")
        return {&typeid(Exception), "EVP_EncryptFinal_ex failed.", 36 + L};
    // A call that becomes failable needs its own branch above; until then this line reports it by
    // name.
    ADD_FAILURE() << "no expectation for a failure of " << Call;
    return {};
}

// Exact call order of a run over three chunks. Of these 16 calls the context free and the wipe
// cannot be made to fail, which leaves 14 for the loop below.
const std::vector<std::string> SuccessfulCalls{
    "RAND_bytes",          "RAND_bytes",          "EVP_sha256",          "PKCS5_PBKDF2_HMAC",
    "EVP_CIPHER_CTX_new",  "EVP_aes_256_gcm",     "EVP_EncryptInit_ex",  "EVP_CIPHER_CTX_ctrl",
    "EVP_EncryptInit_ex",  "EVP_EncryptUpdate",   "EVP_EncryptUpdate",   "EVP_EncryptUpdate",
    "EVP_EncryptFinal_ex", "EVP_CIPHER_CTX_ctrl", "EVP_CIPHER_CTX_free", "OPENSSL_cleanse"};

// Input of FaultPlainSize bytes; output holding a prefix, at FaultStart.
struct TStreams {
    TFailingStream In, Out;
    // The prefix fills the output up to FaultStart and the position is set right behind it, so the
    // container begins there and a stray write before it shows as a changed 0x77 byte.
    TStreams() {
        Fill(In, Pattern(FaultPlainSize));
        Fill(Out, TByteVector(FaultStart, 0x77));
        Out.SetPosition(FaultStart);
    }
    bool PrefixIntact() {
        // The size test comes first, so an output cut too short gives false instead of a read past
        // its end.
        return Out.Size() >= FaultStart &&
               TByteVector(Out.Memory(), Out.Memory() + FaultStart) == TByteVector(FaultStart, 0x77);
    }
    // Needs an output of at least FaultStart bytes; it is used after a successful run.
    TByteVector Container() { return TByteVector(Out.Memory() + FaultStart, Out.Memory() + Out.Size()); }
};

} // namespace

// Fail the first call that can fail, then the second, and so on until a run succeeds; each failing
// result value that is not 1 in turn.
TEST(EncryptFaults, EveryFailingCallFailsCleanly) {
    // libcrypto reports success as 1, so zero, a negative value and another positive value must
    // all be taken as failure. Calls that return a pointer ignore this value and give null in all
    // three passes.
    for (const int Result : {0, -1, 2}) {
        std::map<std::string, int> FailedCalls;
        for (int N = 1;; ++N) {
            SCOPED_TRACE("failing call " + std::to_string(N) + ", result " + std::to_string(Result));
            // Bounds the search, which would otherwise go on for ever if each run kept meeting a
            // failing call.
            ASSERT_LT(N, 100) << "the runs never succeeded";
            // A new fake for each run starts its counters afresh and makes the library bind again.
            TFakeLibCrypto Fake;
            Fake.FailAt = N;
            Fake.FailureResult = Result;
            TStreams S;
            TProgressLog Progress;
            // The qualified name is needed because the variable being declared already hides the
            // function of the same name inside its own initializer.
            const TOutcome Outcome = velmora::testing::Outcome(
                [&] { EncryptAES256Stream(ThePassword, &S.In, &S.Out, Progress.Event()); });

            // These three checks hold for failed and successful runs alike. The 52 is the 36-byte
            // header plus the 16-byte tag.
            EXPECT_TRUE(Fake.ReleasedCleanly(true));
            EXPECT_TRUE(S.PrefixIntact());
            EXPECT_EQ(S.Out.Size(), FaultStart + FaultPlainSize + 52) << "sized once, never restored";
            // No recorded failure means that N has passed the last failable call, which ends the
            // search: with 14 such calls this is run 15.
            if (Fake.FailedCall.empty()) {
                ASSERT_EQ(Outcome.Type, nullptr) << Outcome.Message;
                EXPECT_EQ(Fake.Calls, SuccessfulCalls);
                // The fake derives with CheapIterations whatever count is asked for, so the
                // reference needs that count to reach the same key. It calls OpenSSL directly and
                // adds nothing to the fake's records.
                const auto Opened =
                    ReferenceOpen(ThePassword, S.Container(), TFakeLibCrypto::CheapIterations);
                ASSERT_TRUE(Opened.has_value());
                EXPECT_TRUE(*Opened == Pattern(FaultPlainSize));
                EXPECT_EQ(N - 1, 14) << "every call that can fail was failed once";
                break;
            }
            ++FailedCalls[Fake.FailedCall];
            // After a failure just the release calls may follow, or the derivation after a null
            // digest, so the total count of the failed name is also the occurrence that failed.
            const TExpected Expected = ExpectedFor(Fake.FailedCall, Fake.CountOf(Fake.FailedCall));
            ASSERT_NE(Outcome.Type, nullptr) << "a failed " << Fake.FailedCall << " was reported as success";
            // The exact dynamic type is compared, so a class derived from Exception does not pass
            // for it.
            EXPECT_EQ(*Outcome.Type, *Expected.Type) << Outcome.Message;
            EXPECT_EQ(Outcome.Message, Expected.Message);
            EXPECT_EQ(S.Out.BytesWritten(), Expected.Written) << Fake.FailedCall;
        }
        // The 14 calls carry 9 names: RAND_bytes, EVP_EncryptInit_ex and EVP_CIPHER_CTX_ctrl come
        // twice and EVP_EncryptUpdate three times.
        EXPECT_EQ(FailedCalls.size(), 9u) << "every kind of call was failed";
    }
}

TEST(EncryptFaults, StreamFailuresLeaveTheOutputAsFarAsWritten) {
    const std::int64_t L = FaultPlainSize;
    struct TCase {
        const char *Name;
        // Number of bytes that get through before the stream fails; -1 sets no limit.
        std::int64_t ReadLimit, WriteLimit;
        bool FailSetSize;
        bool Read; // a read error rather than a write error
        // Bytes that must have landed from FaultStart on, those of a partial write included.
        std::int64_t Written;
    };
    // A short read costs its entire chunk: with Chunk + 10 readable bytes, the 10 from the second
    // chunk are not written, leaving 36 + Chunk. A short write keeps what landed, so a limit of 36
    // + Chunk + 7 leaves 7 bytes of the second chunk in the output.
    const TCase Cases[] = {
        {"output cannot be sized", -1, -1, true, false, 0},
        {"first chunk unreadable", 0, -1, false, true, 36},
        {"second chunk short", Chunk + 10, -1, false, true, 36 + Chunk},
        {"last chunk short", L - 1, -1, false, true, 36 + 2 * Chunk},
        {"header unwritable", -1, 0, false, false, 0},
        {"header partly written", -1, 35, false, false, 35},
        {"chunk partly written", -1, 36 + Chunk + 7, false, false, 36 + Chunk + 7},
        {"tag unwritable", -1, 36 + L, false, false, 36 + L},
        {"tag partly written", -1, 36 + L + 15, false, false, 36 + L + 15},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TFakeLibCrypto Fake;
        TStreams S;
        S.In.ReadLimit = Case.ReadLimit;
        S.Out.WriteLimit = Case.WriteLimit;
        S.Out.FailSetSize = Case.FailSetSize;
        const TOutcome Outcome =
            velmora::testing::Outcome([&] { EncryptAES256Stream(ThePassword, &S.In, &S.Out); });
        ASSERT_NE(Outcome.Type, nullptr);
        EXPECT_EQ(*Outcome.Type, Case.Read ? typeid(EReadError) : typeid(EWriteError));
        EXPECT_EQ(Outcome.Message, Case.Read ? "Stream read error" : "Stream write error");
        // Sizing comes before the key buffer is in use, so a failure there must show no wipe at
        // all, while each later failure must show exactly one.
        EXPECT_TRUE(Fake.ReleasedCleanly(!Case.FailSetSize));
        EXPECT_TRUE(S.PrefixIntact());
        EXPECT_EQ(S.Out.BytesWritten(), Case.Written);
        if (Case.FailSetSize) {
            EXPECT_EQ(S.Out.Size(), FaultStart) << "output untouched";
            EXPECT_EQ(Fake.CountOf("RAND_bytes"), 0) << "nothing drawn or derived for an output that failed";
        } else {
            // A failed run does not shrink the output back, so its size alone does not prove a
            // complete container.
            EXPECT_EQ(S.Out.Size(), FaultStart + L + 52);
        }
    }
}

// A write that fails, at once or, as a file written behind does, only at the next write or the flush,
// fails the operation whichever write it is: the very last (the tag) included, which only the flush
// before returning can catch. An abort returns normally only once what was written has landed.
TEST(EncryptFaults, EveryFailingWriteFailsTheOperation) {
    // One encryption into Out, where AbortAt 0 means no abort. The input is rebuilt for each run,
    // so it is read from its start every time.
    const auto Run = [](TFailingWriteStream &Out, int AbortAt) {
        TMemoryStream In;
        Fill(In, Pattern(FaultPlainSize));
        TProgressLog Progress;
        Progress.AbortAt = AbortAt;
        return velmora::testing::Outcome(
            [&] { EncryptAES256Stream(ThePassword, &In, &Out, Progress.Event()); });
    };
    // A run without failures counts the writes first, so that the loops below reach each of them.
    int Writes = 0;
    {
        TFakeLibCrypto Fake;
        TFailingWriteStream Out;
        ASSERT_EQ(Run(Out, 0).Type, nullptr);
        Writes = Out.WritesSeen;
    }
    ASSERT_EQ(Writes, 5) << "header, three chunks, tag";
    for (const bool Deferred : {false, true}) {
        // Write numbers start at 1. In the deferred pass a failure of writes 1 to 4 can still
        // surface at a later write, while write 5 has none after it.
        for (int N = 1; N <= Writes; ++N) {
            SCOPED_TRACE((Deferred ? "deferred failure of write " : "failure of write ") + std::to_string(N));
            TFakeLibCrypto Fake;
            TFailingWriteStream Out;
            Out.FailingWrite = N;
            Out.Deferred = Deferred;
            const TOutcome Outcome = Run(Out, 0);
            ASSERT_NE(Outcome.Type, nullptr) << "a failed write was reported as success";
            EXPECT_EQ(*Outcome.Type, typeid(EWriteError));
            EXPECT_EQ(Outcome.Message, "Stream write error");
            EXPECT_TRUE(Fake.ReleasedCleanly(true));
        }
        SCOPED_TRACE(Deferred ? "deferred failure of the last chunk, then an abort"
                              : "failure of the last chunk, then an abort");
        TFakeLibCrypto Fake;
        TFailingWriteStream Out;
        // The last chunk is write 4 of 5 and report 3 follows it, so the abort skips the tag
        // write. With a deferred failure, just the flush is left to turn a normal return into an
        // error.
        Out.FailingWrite = Writes - 1;
        Out.Deferred = Deferred;
        const TOutcome Outcome = Run(Out, 3);
        ASSERT_NE(Outcome.Type, nullptr);
        EXPECT_EQ(*Outcome.Type, typeid(EWriteError));
        EXPECT_TRUE(Fake.ReleasedCleanly(true));
    }
}

TEST(EncryptFaults, ProgressHandlerAbortOrExceptionReleasesEverything) {
    for (const int At : {1, 2, 3}) {
        for (const bool Raise : {false, true}) {
            SCOPED_TRACE((Raise ? "raise at report " : "abort at report ") + std::to_string(At));
            TFakeLibCrypto Fake;
            TStreams S;
            // One log serves both variants: the conditional below selects either RaiseAt or
            // AbortAt as the field that receives the report number.
            TProgressLog Progress;
            (Raise ? Progress.RaiseAt : Progress.AbortAt) = At;
            const TOutcome Outcome = velmora::testing::Outcome(
                [&] { EncryptAES256Stream(ThePassword, &S.In, &S.Out, Progress.Event()); });
            if (Raise) {
                ASSERT_NE(Outcome.Type, nullptr);
                EXPECT_EQ(Outcome.Message, "Progress handler failed.");
            } else {
                EXPECT_EQ(Outcome.Type, nullptr) << "an abort returns normally";
            }
            EXPECT_TRUE(Fake.ReleasedCleanly(true));
            // Even at report 3, with all ciphertext written, the run must stop before finalizing.
            // The one control call counted next is the setting of the IV length.
            EXPECT_EQ(Fake.CountOf("EVP_EncryptFinal_ex"), 0);
            EXPECT_EQ(Fake.CountOf("EVP_CIPHER_CTX_ctrl"), 1) << "no tag";
            // Report At comes after chunk At has been written; the minimum covers a last chunk
            // shorter than Chunk.
            EXPECT_EQ(S.Out.BytesWritten(), 36 + std::min<std::int64_t>(At * Chunk, FaultPlainSize));
            EXPECT_EQ(S.Out.Size(), FaultStart + FaultPlainSize + 52);
            EXPECT_TRUE(S.PrefixIntact());
        }
    }
}

TEST(EncryptFaults, EmptyPasswordFailsAfterSizingWithoutDerivation) {
    TFakeLibCrypto Fake;
    TStreams S;
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Stream({}, &S.In, &S.Out); },
                                                  "Password must not be empty."));
    // The password is refused after both random draws but before the digest is fetched, and the
    // key buffer is wiped although nothing was derived into it.
    EXPECT_EQ(Fake.Calls, (std::vector<std::string>{"RAND_bytes", "RAND_bytes", "OPENSSL_cleanse"}));
    EXPECT_TRUE(Fake.ReleasedCleanly(true));
    // Exactly one entry: the output was sized once and not set back after the error.
    EXPECT_EQ(S.Out.SizesSet, std::vector<std::int64_t>{FaultStart + FaultPlainSize + 52});
    EXPECT_EQ(S.Out.BytesWritten(), 0);
}

TEST(EncryptFaults, ArgumentsAreCheckedBeforeBinding) {
    // The empty password in both calls shows that the stream checks come first, since its own
    // message would otherwise appear.
    TFakeLibCrypto Fake;
    TMemoryStream Stream;
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Stream({}, nullptr, &Stream); },
                                                  "InputStream is nil."));
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Stream({}, &Stream, nullptr); },
                                                  "OutputStream is nil."));
    EXPECT_TRUE(Fake.Loads.empty());
}

TEST(EncryptFaults, InputBeyondTheGcmLimitIsRefusedBeforeTheOutputIsSized) {
    // With a 12-byte IV, GCM's 32-bit block counter leaves 2^32 - 2 blocks of 16 bytes for data,
    // which gives this limit.
    constexpr std::int64_t Limit = 68719476704; // 2^36 - 32
    {
        TFakeLibCrypto Fake;
        TReportedSizeStream In(Limit + 1);
        TFailingStream Out;
        EXPECT_TRUE(RaisesExactly<EArgumentException>(
            [&] { EncryptAES256Stream(ThePassword, &In, &Out); },
            "Input is too large for AES-256-GCM (at most 68719476704 bytes)."));
        // An empty list shows that no resize was even tried, which the final size alone could not
        // prove.
        EXPECT_TRUE(Out.SizesSet.empty());
        EXPECT_EQ(Out.BytesWritten(), 0);
        EXPECT_TRUE(Fake.Loads.empty()) << "refused before the library is bound";
    }
    {
        // The limit itself is accepted: the output is sized for it (the empty password stops the run).
        TFakeLibCrypto Fake;
        // The start position counts towards the new size: 3 + 68719476704 + 52 = 68719476759, a
        // sum that needs 64-bit arithmetic.
        TReportedSizeStream In(Limit), Out(3);
        Out.SetPosition(3);
        EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { EncryptAES256Stream({}, &In, &Out); },
                                                      "Password must not be empty."));
        EXPECT_EQ(Out.SizesSet, std::vector<std::int64_t>{3 + Limit + 52});
    }
}
