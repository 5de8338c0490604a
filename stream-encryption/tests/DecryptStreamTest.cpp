// Stream decryption against the real libcrypto: round trips, a known answer and tampering.

#include "AES256Container.h"
#include "EvpReference.h"
#include "FaultCases.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace velmora;
using namespace velmora::testing;

namespace {

const TBytes ThePassword = Password("correct horse battery staple");
const char AuthenticationFailed[] =
    "AES-256-GCM authentication failed. The password is incorrect or the encrypted data has been modified.";

// Made once by the independent EVP encryption (ReferenceContainer) and cross-checked with Python's
// cryptography AESGCM and hashlib.pbkdf2_hmac: password "known answer password", salt 10 11 .. 1f,
// IV a0 a1 .. ab, plaintext "Plaintext of the known-answer container.".
const TByteVector KnownAnswer{
    0x4b, 0x56, 0x4f, 0x47, 0x43, 0x4d, 0x30, 0x31, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
    0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xab, 0x58, 0xa2, 0x96, 0xdd, 0x55, 0x53, 0x8f, 0x8f, 0x7c, 0xe1, 0x20, 0x35,
    0xc6, 0x28, 0x1c, 0x82, 0x60, 0x43, 0x22, 0x30, 0xf1, 0xab, 0xaf, 0xf9, 0xab, 0x1e, 0x60, 0x09,
    0x28, 0x98, 0x31, 0x0e, 0xbd, 0x50, 0x9c, 0x66, 0x7c, 0x87, 0x89, 0x65, 0x46, 0x10, 0x4d, 0x22,
    0x40, 0xec, 0x4a, 0x8a, 0xa6, 0x7b, 0x0c, 0x7d, 0x4e, 0xb7, 0xf5, 0xee};
const TBytes KnownPassword = Password("known answer password");
const char KnownPlaintext[] = "Plaintext of the known-answer container.";

constexpr std::int64_t Prefix = 9;

// An output holding a prefix and older content longer than anything decrypted here, at the prefix's end.
void PrepareOutput(TMemoryStream &Out, std::size_t OldSize) {
    Fill(Out, TByteVector(OldSize, 0x5A));
    Out.SetPosition(Prefix);
}

bool PrefixIntact(TMemoryStream &Out) {
    return Out.Size() >= Prefix &&
           std::all_of(Out.Memory(), Out.Memory() + Prefix, [](std::uint8_t B) { return B == 0x5A; });
}

class RoundTrip : public ::testing::TestWithParam<std::int64_t> {};

} // namespace

// Every length comes back byte for byte behind the output's prefix, the older content is cut, and
// progress is reported per chunk, never reaching 100.
TEST_P(RoundTrip, GivesBackTheInput) {
    const std::int64_t L = GetParam();
    const TByteVector Plain = Pattern(static_cast<std::size_t>(L), 3);
    TMemoryStream In, Container, Out;
    Fill(In, Plain);
    EncryptAES256Stream(ThePassword, &In, &Container);
    Container.SetPosition(0);
    PrepareOutput(Out, static_cast<std::size_t>(L + Prefix + 1000));
    TProgressLog Progress;

    DecryptAES256Stream(ThePassword, &Container, &Out, Progress.Event());

    ASSERT_EQ(Out.Size(), Prefix + L);
    EXPECT_TRUE(PrefixIntact(Out));
    EXPECT_TRUE(TByteVector(Out.Memory() + Prefix, Out.Memory() + Out.Size()) == Plain);

    const double Size = static_cast<double>(L + 52);
    std::vector<double> Expected;
    for (std::int64_t Done = 0; Done < L;) {
        Done += std::min(Chunk, L - Done);
        Expected.push_back(static_cast<double>(36 + Done) / Size * 100.0);
    }
    EXPECT_EQ(Progress.Values, Expected);
    for (const double Value : Progress.Values)
        EXPECT_LT(Value, 100.0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RoundTrip,
                         ::testing::Values(0, 1, 15, 16, 17, Chunk - 1, Chunk, Chunk + 1, 3 * Chunk + 17));

TEST(DecryptStream, OneChunkReportsOnceBelowHundred) {
    // Exactly one chunk: one report of (container size - 16) / container size * 100, about 99.98.
    TMemoryStream In, Container, Out;
    Fill(In, Pattern(static_cast<std::size_t>(Chunk)));
    EncryptAES256Stream(ThePassword, &In, &Container);
    Container.SetPosition(0);
    TProgressLog Progress;
    DecryptAES256Stream(ThePassword, &Container, &Out, Progress.Event());
    ASSERT_EQ(Progress.Values.size(), 1u);
    EXPECT_NEAR(Progress.Values[0], 99.98, 0.005);
}

TEST(DecryptStream, KnownAnswerFixtureDecrypts) {
    TMemoryStream In, Out;
    Fill(In, KnownAnswer);
    DecryptAES256Stream(KnownPassword, &In, &Out);
    EXPECT_EQ(std::string(Out.Memory(), Out.Memory() + Out.Size()), KnownPlaintext);

    // The fixture is what the independent encryption makes of its inputs.
    TByteVector Salt, IV;
    for (std::uint8_t I = 0; I < 16; ++I)
        Salt.push_back(0x10 + I);
    for (std::uint8_t I = 0; I < 12; ++I)
        IV.push_back(0xA0 + I);
    EXPECT_TRUE(ReferenceContainer(KnownPassword, Salt, IV, Bytes(KnownPlaintext)) == KnownAnswer);
}

TEST(DecryptStream, ContainerStoredAfterOtherBytesDecrypts) {
    TByteVector Stored = Bytes("some leading bytes");
    const std::int64_t At = static_cast<std::int64_t>(Stored.size());
    Stored.insert(Stored.end(), KnownAnswer.begin(), KnownAnswer.end());
    TMemoryStream In, Out;
    Fill(In, Stored);
    In.SetPosition(At);
    DecryptAES256Stream(KnownPassword, &In, &Out);
    EXPECT_EQ(std::string(Out.Memory(), Out.Memory() + Out.Size()), KnownPlaintext);
}

namespace {

struct TTamper {
    const char *Name;
    std::function<void(TByteVector &)> Change;
    bool WrongPassword;
};

class Tampering : public ::testing::TestWithParam<TTamper> {};

} // namespace

// Any change past the magic, a wrong password or bytes after the tag: authentication fails and the
// output is cut back to its start, the bytes before it intact.
TEST_P(Tampering, FailsAuthenticationAndLeavesNoPlaintext) {
    TByteVector Container = KnownAnswer;
    GetParam().Change(Container);
    TMemoryStream In, Out;
    Fill(In, Container);
    PrepareOutput(Out, 500);
    EXPECT_TRUE(RaisesExactly<EAuthenticationError>(
        [&] {
            DecryptAES256Stream(GetParam().WrongPassword ? Password("known answer passwore") : KnownPassword,
                                &In, &Out);
        },
        AuthenticationFailed));
    EXPECT_EQ(Out.Size(), Prefix);
    EXPECT_TRUE(PrefixIntact(Out));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Tampering,
    ::testing::Values(TTamper{"Salt", [](TByteVector &C) { C[8] ^= 1; }, false},
                      TTamper{"IV", [](TByteVector &C) { C[35] ^= 0x80; }, false},
                      TTamper{"CiphertextFirst", [](TByteVector &C) { C[36] ^= 1; }, false},
                      TTamper{"CiphertextLast", [](TByteVector &C) { C[C.size() - 17] ^= 1; }, false},
                      TTamper{"TagFirst", [](TByteVector &C) { C[C.size() - 16] ^= 1; }, false},
                      TTamper{"TagLast", [](TByteVector &C) { C.back() ^= 1; }, false},
                      TTamper{"AppendedByte", [](TByteVector &C) { C.push_back(0); }, false},
                      TTamper{"WrongPassword", [](TByteVector &) {}, true}),
    [](const ::testing::TestParamInfo<TTamper> &Info) { return std::string(Info.param.Name); });

// Every length that can't be a container, with the magic and without: the class and message, the
// same from DecryptAES256Bytes, an output sized to its start and nothing written, and the check that
// runs before the password agreeing. Shorter than a header, it is the stream contract's read error,
// typed apart from a read that failed.
TEST(DecryptStream, NoContainerIsRecognisedBeforeAnyDerivation) {
    struct TCase {
        std::size_t Length;
        bool RightMagic;
        const std::type_info *Type;
        const char *Message;
    };
    std::vector<TCase> Cases;
    for (std::size_t Length = 0; Length < 36; ++Length) {
        Cases.push_back({Length, true, &typeid(EShortContainerError), "Stream read error"});
        if (Length > 0)
            Cases.push_back({Length, false, &typeid(EShortContainerError), "Stream read error"});
    }
    for (std::size_t Length = 36; Length <= 51; ++Length) {
        Cases.push_back({Length, true, &typeid(ETruncatedContainerError), "Encrypted stream is truncated."});
        Cases.push_back({Length, false, &typeid(ENotAContainerError), "Invalid AES-256-GCM file format."});
    }
    Cases.push_back({52, false, &typeid(ENotAContainerError), "Invalid AES-256-GCM file format."});
    for (std::size_t Length = 88; Length < 96;
         ++Length) // inputs long enough to hold a container, each magic byte in turn
        Cases.push_back({Length, false, &typeid(ENotAContainerError), "Invalid AES-256-GCM file format."});

    for (const TCase &Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Length) +
                     (Case.RightMagic ? " bytes, right magic" : " bytes, wrong magic"));
        TByteVector Container(KnownAnswer.begin(),
                              KnownAnswer.begin() +
                                  static_cast<std::ptrdiff_t>(std::min<std::size_t>(Case.Length, 36)));
        Container.resize(Case.Length, 0x33);
        if (!Case.RightMagic) // a different magic byte each time
            Container[Case.Length % std::min<std::size_t>(Case.Length, 8)] ^= 0x20;
        TMemoryStream In, Out;
        Fill(In, Container);
        PrepareOutput(Out, 500);
        const TOutcome Result = Outcome([&] { DecryptAES256Stream(KnownPassword, &In, &Out); });
        ASSERT_NE(Result.Type, nullptr);
        EXPECT_EQ(*Result.Type, *Case.Type);
        EXPECT_EQ(Result.Message, Case.Message);
        EXPECT_TRUE(PrefixIntact(Out));
        const std::int64_t Expected =
            Prefix + std::max<std::int64_t>(0, static_cast<std::int64_t>(Case.Length) - 52);
        EXPECT_EQ(Out.Size(), Expected)
            << "sized to the start, or for a plausible container, and nothing written";
        EXPECT_TRUE(std::all_of(Out.Memory() + Prefix, Out.Memory() + Out.Size(),
                                [](std::uint8_t B) { return B == 0x5A; }));

        const TOutcome FromBytes = Outcome([&] { DecryptAES256Bytes(KnownPassword, Container); });
        ASSERT_NE(FromBytes.Type, nullptr);
        EXPECT_EQ(*FromBytes.Type, *Case.Type);
        EXPECT_EQ(FromBytes.Message, Case.Message);

        // The check a caller runs before asking for a password says the same, without the password,
        // from wherever the container starts; what is too short for a header is simply truncated, or
        // no container by the bytes it has.
        TMemoryStream Stored;
        Fill(Stored, TByteVector(3, 0x11));
        Stored.SetPosition(3);
        Stored.WriteBuffer(Container.data(), static_cast<std::int64_t>(Container.size()));
        Stored.SetPosition(3);
        const TOutcome Head = Outcome([&] { CheckAES256ContainerHead(&Stored); });
        ASSERT_NE(Head.Type, nullptr);
        if (Case.Length >= 36) {
            EXPECT_EQ(*Head.Type, *Case.Type);
            EXPECT_EQ(Head.Message, Case.Message);
        } else {
            EXPECT_EQ(*Head.Type,
                      Case.RightMagic ? typeid(ETruncatedContainerError) : typeid(ENotAContainerError));
        }
        EXPECT_EQ(Stored.Position(), 3);
    }
}

// A read that fails is a plain read error, never taken for input too short to be a container: in the
// header, or in the tag.
TEST(DecryptStream, AFailedReadIsNoShortContainer) {
    for (const std::int64_t ReadLimit : {0, 20, 36}) {
        SCOPED_TRACE("reads fail after " + std::to_string(ReadLimit) + " bytes");
        TFailingStream In;
        Fill(In, KnownAnswer);
        In.ReadLimit = ReadLimit;
        TMemoryStream Out;
        EXPECT_TRUE(RaisesExactly<EReadError>([&] { DecryptAES256Stream(KnownPassword, &In, &Out); },
                                              "Stream read error"));
    }
}

// The public layout is the one written, and the check passes what decrypts.
TEST(DecryptStream, ThePublicLayoutIsTheWrittenOne) {
    EXPECT_EQ(AES256ContainerOverhead, 52);
    EXPECT_EQ(AES256ContainerHeaderSize,
              AES256ContainerMagicSize + AES256ContainerSaltSize + AES256ContainerIVSize);
    EXPECT_TRUE(TByteVector(KnownAnswer.begin(), KnownAnswer.begin() + AES256ContainerMagicSize) ==
                TByteVector(std::begin(AES256ContainerMagic), std::end(AES256ContainerMagic)));
    EXPECT_EQ(KnownAnswer.size(), sizeof KnownPlaintext - 1 + AES256ContainerOverhead);
    TMemoryStream In;
    Fill(In, KnownAnswer);
    EXPECT_NO_THROW(CheckAES256ContainerHead(&In));
    EXPECT_EQ(In.Position(), 0);

    const std::uint8_t *Magic = AES256ContainerMagic;
    const std::int64_t Largest = AES256ContainerMaxPlaintextSize + AES256ContainerOverhead;
    EXPECT_EQ(ExamineAES256ContainerHead(Magic, 8, Largest), TAES256ContainerHead::Plausible);
    EXPECT_EQ(ExamineAES256ContainerHead(Magic, 8, Largest + 1), TAES256ContainerHead::TooLarge);
    EXPECT_EQ(ExamineAES256ContainerHead(Magic, 8, 51), TAES256ContainerHead::Truncated);
    EXPECT_EQ(ExamineAES256ContainerHead(Magic, 3, 3), TAES256ContainerHead::Truncated);
    EXPECT_EQ(ExamineAES256ContainerHead(KnownAnswer.data() + 1, 8, Largest),
              TAES256ContainerHead::NotAContainer);
}

TEST(DecryptStream, RejectsMissingOrSharedStreamsFirst) {
    TMemoryStream Stream;
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { DecryptAES256Stream({}, nullptr, nullptr); },
                                                  "InputStream is nil."));
    EXPECT_TRUE(RaisesExactly<EArgumentException>([&] { DecryptAES256Stream({}, &Stream, nullptr); },
                                                  "OutputStream is nil."));
    Fill(Stream, KnownAnswer);
    EXPECT_TRUE(
        RaisesExactly<EArgumentException>([&] { DecryptAES256Stream(KnownPassword, &Stream, &Stream); },
                                          "InputStream and OutputStream must be different streams."));
    EXPECT_TRUE(Contents(Stream) == KnownAnswer);
}
