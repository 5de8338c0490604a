#include "platform/Encoding.h"
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(UnicodeEncoding, CodeUnitsAsLowByteFirstPairs) {
    const UnicodeString Text = {u'A', u'\u0151', 0xD800, u'z', 0xDC00}; // unpaired surrogates included
    const TBytes Bytes = TEncoding::Unicode().GetBytes(Text);
    EXPECT_EQ(Bytes, (TBytes{0x41, 0x00, 0x51, 0x01, 0x00, 0xD8, 0x7A, 0x00, 0x00, 0xDC}));
    EXPECT_EQ(TEncoding::Unicode().GetString(Bytes), Text);
}

TEST(UnicodeEncoding, OddCountsAndRanges) {
    const TEncoding &E = TEncoding::Unicode();
    const TBytes Bytes = {0x41, 0x00, 0x42, 0x00, 0x43};
    EXPECT_EQ(E.GetString(Bytes), u"AB") << "an odd last byte is dropped";
    EXPECT_EQ(E.GetString(Bytes, 2, 2), u"B");
    EXPECT_EQ(E.GetString(TBytes{}), u"");
    try {
        E.GetString(Bytes, 0, 1);
        FAIL() << "one byte gave a text";
    } catch (const EEncodingError &Error) {
        EXPECT_EQ(Error.Message(),
                  u"No mapping for the Unicode character exists in the target multi-byte code page");
    }
    EXPECT_THROW(E.GetString(Bytes, 4, 2), EArgumentException);
}

TEST(UTF8Encoding, NoByteOrderMarkAndRoundTrip) {
    const UnicodeString Text = u"Árvíztűrő \U0001F512 tükörfúrógép\r\n";
    const TBytes Bytes = TEncoding::UTF8().GetBytes(Text);
    ASSERT_FALSE(Bytes.empty());
    EXPECT_EQ(Bytes[0], 0xC3) << "starts with the first character, no BOM";
    EXPECT_EQ(TEncoding::UTF8().GetString(Bytes), Text);
    EXPECT_EQ(TEncoding::UTF8().GetBytes(u"t\u00e9"), (TBytes{'t', 0xC3, 0xA9}));
}

TEST(UTF8Encoding, InvalidInputBecomesReplacementCharacters) {
    EXPECT_EQ(TEncoding::UTF8().GetBytes(UnicodeString{u'a', 0xD800}), (TBytes{'a', 0xEF, 0xBF, 0xBD}));
    EXPECT_EQ(TEncoding::UTF8().GetString(TBytes{'a', 0xFF, 0xC3}), u"a\uFFFD\uFFFD");
    EXPECT_EQ(TEncoding::UTF8().GetString(TBytes{0xED, 0xA0, 0x80}), u"\uFFFD") << "encoded surrogate";
}

TEST(Conversions, ByteToHexIsUpperCaseHighNibbleFirst) {
    char16_t Out[2];
    ByteToHex(0x0A, Out);
    EXPECT_EQ(UnicodeString(Out, 2), u"0A");
    ByteToHex(0xFF, Out);
    EXPECT_EQ(UnicodeString(Out, 2), u"FF");
}

TEST(Conversions, StrToIntAcceptsDecimalAndDollarHex) {
    EXPECT_EQ(StrToInt(u"$ff"), 255);
    EXPECT_EQ(StrToInt(u"$0A"), 10);
    EXPECT_EQ(StrToInt(u"-42"), -42);
    EXPECT_EQ(StrToInt(u"2147483647"), 2147483647);
}

TEST(Conversions, StrToIntRejectsWithTheWholeText) {
    const UnicodeString Bad[] = {u"$G1", u"$\r\n", u"$", u"", u"$ 1", u"12a", u"2147483648"};
    for (const UnicodeString &Text : Bad) {
        try {
            StrToInt(Text);
            ADD_FAILURE() << "accepted " << UnicodeToUtf8(Text);
        } catch (const EConvertError &E) {
            EXPECT_EQ(E.Message(), u"'" + Text + u"' is not a valid integer value");
        }
    }
}

TEST(Conversions, IntToStrHasNoGrouping) {
    EXPECT_EQ(IntToStr(0), u"0");
    EXPECT_EQ(IntToStr(-1234567), u"-1234567");
    EXPECT_EQ(IntToStr(INT64_MIN), u"-9223372036854775808");
}

TEST(Conversions, HexDecoderTakesATextInAnySplitOfPieces) {
    // Every split of one text gives the same bytes or the same first bad pair.
    const struct {
        const char *Name;
        UnicodeString Digits;
        TBytes Bytes;      // when it decodes
        UnicodeString Bad; // the pair reported, "" when it decodes
    } Cases[] = {
        {"upper and lower case", u"00FFa5C3", {0x00, 0xFF, 0xA5, 0xC3}, u""},
        {"odd last character ignored", u"0A1", {0x0A}, u""},
        {"first bad pair wins", u"0Ag1 x", {}, u"$g1"},
        {"pair of CR LF", u"0A\r\n", {}, u"$\r\n"},
        {"non-ASCII digit", u"\uFF110", {}, u"$\uFF110"},
    };
    for (const auto &C : Cases) {
        for (std::size_t Split = 0; Split <= C.Digits.size(); ++Split) {
            SCOPED_TRACE(std::string(C.Name) + ", split at " + std::to_string(Split));
            THexDecoder Decoder(C.Digits.size());
            try {
                Decoder.Put(std::u16string_view(C.Digits).substr(0, Split));
                Decoder.Put(std::u16string_view(C.Digits).substr(Split));
                EXPECT_TRUE(C.Bad.empty()) << "decoded";
                EXPECT_EQ(Decoder.TakeBytes(), C.Bytes);
            } catch (const EConvertError &E) {
                EXPECT_EQ(E.Message(), InvalidIntegerMessage(C.Bad));
            }
        }
    }
    TBytes All(256);
    for (int B = 0; B < 256; ++B)
        All[B] = static_cast<std::uint8_t>(B);
    UnicodeString Hex(512, u' ');
    BytesToHex(All.data(), All.size(), Hex.data());
    for (int B = 0; B < 256; ++B) {
        char16_t Pair[2];
        ByteToHex(static_cast<std::uint8_t>(B), Pair);
        ASSERT_EQ(Hex.substr(2 * B, 2), UnicodeString(Pair, 2)) << B;
    }
    THexDecoder Decoder;
    Decoder.Put(Hex);
    EXPECT_EQ(Decoder.TakeBytes(), All);
}
