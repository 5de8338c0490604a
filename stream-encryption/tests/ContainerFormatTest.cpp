// The container's format module: the values a caller reads, the header as written and read back, and
// the checks that need no password, against the real libcrypto.

#include "ContainerFormat.h"
#include "AES256Container.h"
#include "CipherSession.h"
#include "FaultCases.h"
#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace velmora;
using namespace velmora::testing;

namespace {

TByteVector HeaderBytes(const ContainerHeader &Header) {
    const auto *Bytes = reinterpret_cast<const std::uint8_t *>(&Header);
    return TByteVector(Bytes, Bytes + sizeof Header);
}

} // namespace

// Each function answers with its constant, and both with the published layout.
TEST(ContainerFormat, TheFunctionsGiveTheConstantsValues) {
    const struct {
        const char *Name;
        std::int64_t Function, Constant, Published;
    } Values[] = {
        {"magic", GetAES256ContainerMagicSize(), AES256ContainerMagicSize, 8},
        {"salt", GetAES256ContainerSaltSize(), AES256ContainerSaltSize, 16},
        {"nonce", GetAES256ContainerIVSize(), AES256ContainerIVSize, 12},
        {"header", GetAES256ContainerHeaderSize(), AES256ContainerHeaderSize, 36},
        {"tag", GetAES256ContainerTagSize(), AES256ContainerTagSize, 16},
        {"overhead", GetAES256ContainerOverhead(), AES256ContainerOverhead, 52},
        {"largest plaintext", GetAES256ContainerMaxPlaintextSize(), AES256ContainerMaxPlaintextSize,
         68719476704},
        {"iterations", GetAES256ContainerIterations(), AES256ContainerIterations, 600000},
        {"key", GetAES256ContainerKeySize(), AES256ContainerKeySize, 32},
    };
    for (const auto &Value : Values) {
        SCOPED_TRACE(Value.Name);
        EXPECT_EQ(Value.Function, Value.Constant);
        EXPECT_EQ(Value.Constant, Value.Published);
    }
    EXPECT_EQ(0, std::memcmp(GetAES256ContainerMagic(), AES256ContainerMagic, sizeof AES256ContainerMagic));
    EXPECT_EQ(0, std::memcmp(AES256ContainerMagic, "KVOGCM01", 8));
}

// A new header has the magic and a salt and nonce of its own; written, it reads back the same from a
// stream of known size and from a pipe, each reader taking the header and nothing more.
TEST(ContainerFormat, AWrittenHeaderIsReadBack) {
    LoadLibCrypto();
    const ContainerHeader Header = NewContainerHeader();
    const ContainerHeader Other = NewContainerHeader();
    EXPECT_EQ(0, std::memcmp(Header.Magic, "KVOGCM01", 8));
    EXPECT_NE(0, std::memcmp(Header.Salt, Other.Salt, sizeof Header.Salt));
    EXPECT_NE(0, std::memcmp(Header.IV, Other.IV, sizeof Header.IV));

    TMemoryStream Written;
    WriteContainerHeader(Written, Header);
    ASSERT_EQ(Written.Size(), 36);
    Written.WriteBuffer(TByteVector(16, 0xEE).data(), 16); // a tag, so that the length is a container's
    Written.SetPosition(0);
    EXPECT_TRUE(HeaderBytes(ReadContainerHeader(Written, Written.Size())) == HeaderBytes(Header));
    EXPECT_EQ(Written.Position(), 36);

    TPipeStream Pipe(Contents(Written));
    Pipe.Piece = 5;
    TForwardReader Reader(Pipe);
    EXPECT_TRUE(HeaderBytes(ReadContainerHeader(Reader)) == HeaderBytes(Header));
    EXPECT_EQ(Pipe.BytesRead(), 36u);
}

// A head peeked from a pipe is judged as the one-pass decryption judges the whole input: what it
// refuses, with the same class and message, and what it lets through to the key derivation.
TEST(ContainerFormat, APeekedHeadIsJudgedAsTheOnePassDecryptionJudgesIt) {
    const TByteVector Magic(AES256ContainerMagic, AES256ContainerMagic + 8);
    const auto Head = [&](std::size_t Count, bool RightMagic) {
        TByteVector Bytes = Magic;
        Bytes.resize(Count, 0x42);
        if (!RightMagic && Count > 0)
            Bytes[0] ^= 1;
        return Bytes;
    };
    const struct {
        std::size_t Count;
        bool RightMagic;
        bool Plausible;
    } Cases[] = {{0, true, false},  {5, true, false},   {5, false, false}, {35, true, false},
                 {51, true, false}, {51, false, false}, {52, true, true},  {52, false, false}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Count) + (Case.RightMagic ? " bytes, magic" : " bytes, no magic"));
        const TByteVector Bytes = Head(Case.Count, Case.RightMagic);
        const TOutcome Peeked = Outcome([&] {
            CheckAES256ContainerHead(Bytes.data(), Bytes.size(), static_cast<std::int64_t>(Bytes.size()));
        });
        if (Case.Plausible) {
            EXPECT_EQ(Peeked.Type, nullptr) << Peeked.Message;
            continue;
        }
        TPipeStream In(Bytes);
        TMemoryStream Out;
        const TOutcome Decrypted = Outcome([&] { DecryptAES256Sequential(Password("peek"), &In, &Out); });
        ASSERT_NE(Peeked.Type, nullptr);
        ASSERT_NE(Decrypted.Type, nullptr);
        EXPECT_EQ(*Peeked.Type, *Decrypted.Type);
        EXPECT_EQ(Peeked.Message, Decrypted.Message);
    }
}

// The largest plaintext passes, a byte more is refused with the limit in the message.
TEST(ContainerFormat, TheLargestPlaintextIsTheLimit) {
    EXPECT_NO_THROW(CheckAES256PlaintextSize(0));
    EXPECT_NO_THROW(CheckAES256PlaintextSize(68719476704));
    EXPECT_TRUE(
        RaisesExactly<EArgumentException>([] { CheckAES256PlaintextSize(68719476705); },
                                          "Input is too large for AES-256-GCM (at most 68719476704 bytes)."));
}
