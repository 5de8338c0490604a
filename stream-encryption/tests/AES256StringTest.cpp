/*
 * Checks the text and byte-array operations against the stream operations, from round trips to the
 * exact exception and message for malformed input. The tests of the AES256String fixture share one
 * container, made once and then only read or copied, so they may run in any order. HexContainerOf
 * supplies containers whose plaintext is chosen byte by byte, and ChangeDigit and the case helpers
 * make altered copies of the shared hex. The last test swaps the loader, so it releases the bound
 * library first and ends with nothing bound.
 */
#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"

#include "platform/Conversions.h"
#include "platform/Encoding.h"
#include "platform/Exceptions.h"
#include "platform/Loader.h"
#include "testsupport/FakeLoaders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace velmora;

namespace {

const TBytes Password = TEncoding::Unicode().GetBytes(u"tamarind");

// A container of Plain made by the stream operation, as hex: the helpers must read what it wrote.
UnicodeString HexContainerOf(const TBytes &Plain) {
    TMemoryStream In, Out;
    In.WriteBuffer(Plain.data(), static_cast<std::int64_t>(Plain.size()));
    // Encryption starts at the stream's position, so without this step it would find nothing after
    // the bytes just written and make a container of empty plaintext.
    In.SetPosition(0);
    EncryptAES256Stream(Password, &In, &Out);
    UnicodeString Hex;
    for (std::int64_t I = 0; I < Out.Size(); ++I) {
        char16_t Pair[2];
        ByteToHex(Out.Memory()[I], Pair);
        Hex.append(Pair, 2);
    }
    return Hex;
}

class AES256String : public ::testing::Test {
protected:
    // One container for the whole table: each encryption costs a full key derivation.
    static void SetUpTestSuite() {
        // Salt and IV are new in each run, so the tests work from this stored pair and from
        // positions in it, not from a literal ciphertext.
        Text = u"Árvíztűrőtükörfúrógép.\r\n";
        Hex = EncryptAES256String(Password, Text, TEncoding::Unicode());
    }
    static inline UnicodeString Text;
    static inline UnicodeString Hex;
};

UnicodeString Upper(UnicodeString S) {
    for (char16_t &C : S)
        if (C >= u'a' && C <= u'f')
            C = static_cast<char16_t>(C - u'a' + u'A');
    return S;
}

UnicodeString Lower(UnicodeString S) {
    for (char16_t &C : S)
        if (C >= u'A' && C <= u'F')
            C = static_cast<char16_t>(C - u'A' + u'a');
    return S;
}

// Replaces the hex digit at Index by another hex digit.
UnicodeString ChangeDigit(UnicodeString S, std::size_t Index) {
    // Whatever digit stands there, the result differs from it and is still hex ('7' becomes '0',
    // '0' becomes '1'), so the pair parses and the refusal comes from the container's checks.
    S[Index] = S[Index] == u'0' ? u'1' : u'0';
    return S;
}

} // namespace

TEST_F(AES256String, WritesUpperCaseHexOfTheWholeContainer) {
    ASSERT_EQ(Hex.size(), 200u) << "24 code units: 2 x (48 + 52)";
    EXPECT_EQ(Hex.substr(0, 16), u"4B564F47434D3031") << "the magic comes first";
    EXPECT_EQ(Hex, Upper(Hex));
    for (char16_t C : Hex)
        EXPECT_NE(HexDigitValue(C), -1);
}

TEST_F(AES256String, HexInputTable) {
    struct Case {
        const char *Name;
        UnicodeString Input;
        std::optional<UnicodeString> Message; // none: decrypts to the text
    };
    const UnicodeString Auth = u"AES-256-GCM authentication failed. The password is incorrect or the "
                               u"encrypted data has been modified.";
    UnicodeString TwoBadPairs = Hex;
    TwoBadPairs.replace(40, 2, u"G1");
    TwoBadPairs.replace(20, 2, u"x ");
    // Only whole pairs are parsed: one extra unit at the end is dropped (201 units give 100
    // bytes), while CR LF forms a 101st pair and is refused. In bytes, 100 digits are 50, a
    // 36-byte header with 14 left where the tag needs 16; 70 digits are 35, one short of a header;
    // a single digit makes no pair. Digit 7 lies in the magic, 16 opens the salt, 80 is in byte
    // 40, past the header and so ciphertext, and 199 ends the tag.
    const Case Cases[] = {
        {"lower case", Lower(Hex), std::nullopt},
        {"mixed case", Lower(Hex.substr(0, 100)) + Hex.substr(100), std::nullopt},
        {"trailing space", Hex + u" ", std::nullopt},
        {"trailing LF", Hex + u"\n", std::nullopt},
        {"trailing CR LF", Hex + u"\r\n", u"'$\r\n' is not a valid integer value"},
        {"bad pair in the middle", Hex.substr(0, 40) + u"G1" + Hex.substr(42),
         u"'$G1' is not a valid integer value"},
        {"first bad pair wins", TwoBadPairs, u"'$x ' is not a valid integer value"},
        {"non-ASCII digit", Hex.substr(0, 10) + u"\uFF11" + Hex.substr(11),
         u"'$\uFF11" + Hex.substr(11, 1) + u"' is not a valid integer value"},
        {"inner space", Hex.substr(0, 51) + u" " + Hex.substr(52),
         u"'$" + Hex.substr(50, 1) + u" ' is not a valid integer value"},
        {"too short for a tag", Hex.substr(0, 100), u"Encrypted stream is truncated."},
        {"too short for a header", Hex.substr(0, 70), u"Stream read error"},
        {"one character", u"4", u"Stream read error"},
        {"wrong magic", ChangeDigit(Hex, 7), u"Invalid AES-256-GCM file format."},
        {"changed salt digit", ChangeDigit(Hex, 16), Auth},
        {"changed ciphertext digit", ChangeDigit(Hex, 80), Auth},
        {"changed tag digit", ChangeDigit(Hex, 199), Auth},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        try {
            const UnicodeString Result = DecryptAES256String(Password, C.Input, TEncoding::Unicode());
            EXPECT_FALSE(C.Message.has_value()) << "decrypted";
            EXPECT_EQ(Result, Text);
        } catch (const Exception &E) {
            ASSERT_TRUE(C.Message.has_value()) << E.what();
            EXPECT_EQ(E.Message(), *C.Message);
            // A bad pair must raise EConvertError and a refused container must not, so the
            // expected class is read off the expected message.
            const bool IsConvert = dynamic_cast<const EConvertError *>(&E) != nullptr;
            EXPECT_EQ(IsConvert, C.Message->find(u"valid integer") != UnicodeString::npos);
        }
    }
}

TEST_F(AES256String, TwoEncryptionsDifferAndBothDecrypt) {
    const UnicodeString Second = EncryptAES256String(Password, Text, TEncoding::Unicode());
    EXPECT_NE(Second, Hex);
    EXPECT_EQ(DecryptAES256String(Password, Second, TEncoding::Unicode()), Text);
    EXPECT_EQ(DecryptAES256String(Password, Hex, TEncoding::Unicode()), Text);
}

TEST(AES256StringRoundTrip, TextsSurviveInBothEncodings) {
    // The two surrogates have a letter between them, so they form no pair. UTF-16 carries them
    // unchanged, while UTF-8 has no form for them.
    const UnicodeString Lone{u'a', 0xD800, u'b', 0xDFFF};
    struct Case {
        const char *Name;
        const TEncoding &Encoding;
        UnicodeString Text;
        UnicodeString Expected;
    } Cases[] = {
        {"Unicode, accents and emoji", TEncoding::Unicode(), u"Grüße \U0001F510 ÿ", u"Grüße \U0001F510 ÿ"},
        {"Unicode, line breaks", TEncoding::Unicode(), u"a\r\nb\nc\rd\r\n", u"a\r\nb\nc\rd\r\n"},
        {"Unicode, unpaired surrogates", TEncoding::Unicode(), Lone, Lone},
        {"UTF8, accents and emoji", TEncoding::UTF8(), u"Grüße \U0001F510 ÿ", u"Grüße \U0001F510 ÿ"},
        {"UTF8, line breaks", TEncoding::UTF8(), u"a\r\nb\nc\rd\r\n", u"a\r\nb\nc\rd\r\n"},
        {"UTF8, unpaired surrogates become U+FFFD", TEncoding::UTF8(), Lone, u"a\uFFFDb\uFFFD"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        const UnicodeString Hex = EncryptAES256String(Password, C.Text, C.Encoding);
        // Two digits a byte, over the encoded text plus the 36-byte header and 16-byte tag: the
        // ten units of the line-break text are 20 bytes in UTF-16, hence 144 digits, and 10 bytes
        // in UTF-8, hence 124.
        EXPECT_EQ(Hex.size(), 2 * (C.Encoding.GetBytes(C.Text).size() + 52));
        EXPECT_EQ(DecryptAES256String(Password, Hex, C.Encoding), C.Expected);
    }
}

TEST(AES256StringPlaintextBytes, OddCountsUnderUnicode) {
    // Encoding a text as UTF-16 gives an even number of bytes, so these plaintexts go through the
    // stream operation instead. Five bytes decode to two units and the fifth is dropped; a lone
    // byte, which holds no whole unit, raises.
    EXPECT_EQ(DecryptAES256String(Password, HexContainerOf({'A', 0, 'B', 0, 'C'}), TEncoding::Unicode()),
              u"AB");
    EXPECT_EQ(DecryptAES256String(Password, HexContainerOf({}), TEncoding::Unicode()), u"");
    EXPECT_THROW(DecryptAES256String(Password, HexContainerOf({'A'}), TEncoding::Unicode()), EEncodingError);
}

// DecryptAES256Bytes writes the plaintext over the container's own array: over several chunks and an
// odd tail, and when stopped after the first chunk, it gives exactly what the stream operation gives
// into a memory stream of its own (after a stop, the bytes not reached are zeros, never ciphertext).
TEST(AES256StringBytes, DecryptingOverTheContainerGivesWhatAMemoryStreamGets) {
    TBytes Plain(3 * 102400 + 77);
    std::uint32_t State = 7;
    for (std::uint8_t &B : Plain)
        B = static_cast<std::uint8_t>((State = State * 1664525u + 1013904223u) >> 24);
    const TBytes Container = EncryptAES256Bytes(Password, Plain);
    const auto Stop = [](double, bool &Abort) { Abort = true; };
    for (const bool Stopped : {false, true}) {
        SCOPED_TRACE(Stopped ? "stopped after the first chunk" : "whole");
        const TAES256ProgressEvent OnProgress = Stopped ? TAES256ProgressEvent(Stop) : TAES256ProgressEvent();
        TMemoryStream In(Container), Out;
        DecryptAES256Stream(Password, &In, &Out, OnProgress);
        const TBytes Expected = Out.TakeBytes();
        const TBytes Got = DecryptAES256Bytes(Password, Container, OnProgress);
        ASSERT_EQ(Got.size(), Plain.size());
        EXPECT_TRUE(Got == Expected);
        // One line covers both runs: the whole run must give the plaintext back, and the stopped
        // one must differ from it although its size is the same.
        EXPECT_EQ(Stopped, Got != Plain);
    }
    TBytes Altered = Container;
    Altered[Altered.size() / 2] ^= 1;
    EXPECT_THROW(DecryptAES256Bytes(Password, Altered), EStreamError);
}

TEST(AES256StringArguments, EmptyPasswordWithAText) {
    try {
        EncryptAES256String({}, u"x", TEncoding::Unicode());
        FAIL() << "encrypted";
    } catch (const EArgumentException &E) {
        EXPECT_EQ(E.Message(), u"Password must not be empty.");
    }
}

TEST(AES256StringEmpty, EmptyInEmptyOutWithoutTouchingTheLibrary) {
    // A library still bound from an earlier test would satisfy the last encryption without a load.
    // It is released before the counting loader goes in, so that loader is not asked to free a
    // handle it never gave out.
    UnloadLibCrypto();
    velmora::testing::TCountingLoader Loader;
    {
        TScopedLibraryLoader Scope(Loader);
        EXPECT_EQ(EncryptAES256String({}, u"", TEncoding::Unicode()), u"");
        EXPECT_EQ(DecryptAES256String({}, u"", TEncoding::UTF8()), u"");
        EXPECT_THROW(DecryptAES256String(Password, u"4B56zz", TEncoding::Unicode()), EConvertError)
            << "all pairs are parsed before the library is needed";
        EXPECT_EQ(Loader.Loads, 0);
        // A non-empty text does reach the binding, which shows the seam is in the path.
        EXPECT_THROW(EncryptAES256String(Password, u"x", TEncoding::Unicode()), Exception);
        EXPECT_EQ(Loader.Loads, 1);
    }
    EXPECT_EQ(LibCryptoHandle, nullptr);
}
