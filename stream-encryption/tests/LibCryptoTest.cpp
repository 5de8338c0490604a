// The primitives against the real libcrypto, bound as the programs bind it.

#include "LibCrypto.h"
#include "EvpReference.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Two lower-case digits per byte, high nibble first, so 0x0f gives "0f" and the result compares
// directly with the expected strings below.
std::string Hex(const std::uint8_t *Data, std::size_t Count) {
    static const char Digits[] = "0123456789abcdef";
    std::string Out;
    for (std::size_t I = 0; I < Count; ++I) {
        Out += Digits[Data[I] >> 4];
        Out += Digits[Data[I] & 15];
    }
    return Out;
}

// Bytes 0 to 15, the same as Python's bytes(range(16)). The known answer below was computed with
// this salt and holds for no other.
std::array<std::uint8_t, 16> CountingSalt() {
    std::array<std::uint8_t, 16> Salt{};
    for (int I = 0; I < 16; ++I)
        Salt[static_cast<std::size_t>(I)] = static_cast<std::uint8_t>(I);
    return Salt;
}

class RealLibCrypto : public ::testing::Test {
protected:
    // Runs before each test body, because the bodies call through entry points that have to be
    // bound first. It therefore runs once per test, not once per process.
    void SetUp() override { LoadLibCrypto(); }
};

} // namespace

TEST_F(RealLibCrypto, BoundPbkdf2MatchesRfc7914Vectors) {
    // RFC 7914, section 11, "Test Vectors for PBKDF2 with HMAC-SHA-256": checks that the bound entry
    // points are the right functions, called with the arguments in the right places.
    struct TVector {
        const char *Password;
        const char *Salt;
        int Iterations;
        const char *Expected;
    };
    const TVector Vectors[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    for (const TVector &V : Vectors) {
        std::uint8_t Out[64];
        // ASSERT rather than EXPECT: if the derivation fails, Out may hold uninitialised bytes,
        // and the comparison below must not read them. The 64 bytes asked for span two SHA-256
        // blocks of 32, so the second block of the derivation is checked too. Measuring with
        // strlen works because no vector here contains a zero byte.
        ASSERT_EQ(LibCrypto::PKCS5_PBKDF2_HMAC(V.Password, static_cast<int>(std::strlen(V.Password)),
                                               reinterpret_cast<const unsigned char *>(V.Salt),
                                               static_cast<int>(std::strlen(V.Salt)), V.Iterations,
                                               LibCrypto::EVP_sha256(), 64, Out),
                  1);
        EXPECT_EQ(Hex(Out, 64), V.Expected) << "c = " << V.Iterations;
    }
}

TEST_F(RealLibCrypto, DeriveKeyKnownAnswerWithZeroByteInPassword) {
    // Expected value computed with Python 3: hashlib.pbkdf2_hmac("sha256", b"ab\x00cd", bytes(range(16)),
    // 600000, 32). A password holding a zero byte is used whole.
    const TBytes PasswordBytes{'a', 'b', 0, 'c', 'd'};
    const auto Salt = CountingSalt();
    std::array<std::uint8_t, 32> Key{};
    // The zero sits at index 2, so code that treated the password as a C string would derive from
    // "ab" alone and miss the expected key.
    DeriveKey(PasswordBytes, Salt, Key);
    EXPECT_EQ(Hex(Key.data(), Key.size()),
              "fa84f99622b7eb5c77fe43f262a66bb68001b751a24489e0aa9ee424e19fde0d");
}

TEST_F(RealLibCrypto, DeriveKeyDependsOnEveryPasswordAndSaltByte) {
    const auto Salt = CountingSalt();
    // The arrays start equal, all zeros, so a derivation that wrote nothing would fail the
    // inequality checks below.
    std::array<std::uint8_t, 32> Reference{}, Again{}, OtherTail{}, OtherSalt{};
    DeriveKey({'a', 'b', 0, 'c', 'd'}, Salt, Reference);
    DeriveKey({'a', 'b', 0, 'c', 'd'}, Salt, Again);
    EXPECT_EQ(Reference, Again) << "the same password and salt give the same key";

    // Differs from the reference password only in its last byte, index 4, which lies behind the
    // zero.
    DeriveKey({'a', 'b', 0, 'c', 'e'}, Salt, OtherTail);
    EXPECT_NE(Reference, OtherTail) << "bytes after a zero byte count";

    auto ChangedSalt = Salt;
    // Flips the lowest bit of the last salt byte, 15 to 14, so a salt read even one byte short
    // would give an equal key and fail.
    ChangedSalt[15] ^= 1;
    DeriveKey({'a', 'b', 0, 'c', 'd'}, ChangedSalt, OtherSalt);
    EXPECT_NE(Reference, OtherSalt);
}

TEST_F(RealLibCrypto, RandomBytesAreFreshEachTime) {
    std::array<std::uint8_t, 32> A{}, B{};
    GetRandomBytes(A.data(), 32);
    GetRandomBytes(B.data(), 32);
    // Two 32-byte draws match by chance once in 2^256, so equality means a repeated result or
    // buffers left at their initial zeros.
    EXPECT_NE(A, B);
}
