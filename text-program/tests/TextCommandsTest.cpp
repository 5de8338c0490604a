// Encrypt and Decrypt driven through the real buttons, with the comparison and error boxes captured.
// Each command that reaches the key derivation costs about 0.2 s; the tests keep their number small.

#include "TextWindowTestSupport.h"

#include "testsupport/FakeLoaders.h"
#include "testsupport/Files.h"
#include "testsupport/qt/ModalBoxCloser.h"

#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"

#include "platform/Conversions.h"
#include "platform/Encoding.h"
#include "platform/Loader.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

#include <string>

using namespace velmora;

namespace {

const char AuthenticationFailed[] =
    "AES-256-GCM authentication failed. The password is incorrect or the encrypted data has been modified.";
const char WrongMagic[] = "Invalid AES-256-GCM file format.";

// "KVOGCM01", the magic every container begins with.
const char16_t MagicHex[] = u"4B564F47434D3031";

bool IsUpperHex(const UnicodeString &Text) {
    for (const char16_t C : Text)
        if (!((C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F')))
            return false;
    return true;
}

// What a failure shows of a large text: the size and hash of its UTF-16 code units.
std::string SizeAndHash(const UnicodeString &Text) {
    return velmora::testing::Digest(Text.data(), Text.size() * sizeof(char16_t));
}

// The same text with one hex digit replaced by another.
UnicodeString WithDigitChanged(UnicodeString Hex, std::size_t Index) {
    Hex[Index] = Hex[Index] == u'0' ? u'1' : u'0';
    return Hex;
}

TEST_F(TTextWindowTest, EncryptAfterStartUpGivesTwoHundredHexDigitsAndDecryptMatchesWithTheFinalLineBreak) {
    Click("Button1");
    const UnicodeString Hex = Memo("Memo2").Text();
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(Hex.size(), 200u); // 2 × (24 × 2 + 52)
    EXPECT_TRUE(IsUpperHex(Hex));
    EXPECT_EQ(Hex.substr(0, 16), MagicHex);
    EXPECT_EQ(Memo("Memo2").document()->blockCount(), 1);

    Click("Button2");
    EXPECT_EQ(Comparison(), MatchTrue);
    EXPECT_EQ(Memo("Memo3").Text(), InitialText);
    EXPECT_EQ(Memo("Memo2").Text(), Hex);
    EXPECT_EQ(Memo("Memo1").Text(), InitialText);
}

TEST_F(TTextWindowTest, TwoEncryptsDifferAndEachDecryptsToTheText) {
    Click("Button1");
    const UnicodeString First = Memo("Memo2").Text();
    Click("Button1");
    const UnicodeString Second = Memo("Memo2").Text();
    EXPECT_NE(First, Second);
    EXPECT_EQ(Second.size(), 200u);
    for (const UnicodeString &Hex : {First, Second}) {
        Memo("Memo3").SetText(u"before");
        Memo("Memo2").SetText(Hex);
        Click("Button2");
        EXPECT_EQ(Comparison(), MatchTrue);
        EXPECT_EQ(Memo("Memo3").Text(), InitialText);
    }
}

TEST_F(TTextWindowTest, EmptyBoxesNeedNoLibraryAndRaiseNoError) {
    UnloadLibCrypto();
    velmora::testing::TCountingLoader Loader;
    const TScopedLibraryLoader UseLoader(Loader);
    SetPassword(QString()); // not even an empty password is an error here

    Memo("Memo1").SetText(u"");
    Memo("Memo2").SetText(u"older hex");
    Click("Button1");
    EXPECT_TRUE(Shown.empty());
    EXPECT_TRUE(Memo("Memo2").Text().empty());

    Memo("Memo3").SetText(u"older text");
    Click("Button2");
    EXPECT_EQ(Comparison(), MatchTrue);
    EXPECT_TRUE(Memo("Memo3").Text().empty());

    Memo("Memo1").SetText(u"x");
    Memo("Memo3").SetText(u"older text");
    Click("Button2");
    EXPECT_EQ(Comparison(), MatchFalse);
    EXPECT_TRUE(Memo("Memo3").Text().empty());
    EXPECT_EQ(Loader.Loads, 0);

    // The loader is the one in use: a text to encrypt does reach it, and its failure keeps the second box.
    SetPassword(QStringLiteral("tamarind"));
    Memo("Memo2").SetText(u"older hex");
    Click("Button1");
    EXPECT_EQ(Error(),
              std::string("OpenSSL 3 libcrypto could not be loaded. Expected ") + LibCryptoFileName + ".");
    EXPECT_EQ(Loader.Loads, 1);
    EXPECT_EQ(Memo("Memo2").Text(), u"older hex");
}

TEST_F(TTextWindowTest, FirstBoxEditedBetweenTheCommandsReportsFalse) {
    Click("Button1");
    TMemo &Input = Memo("Memo1");
    Input.setFocus();
    QTest::keyClick(&Input, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&Input, "!");
    Click("Button2");
    EXPECT_EQ(Comparison(), MatchFalse);
    EXPECT_EQ(Memo("Memo3").Text(), InitialText);
    EXPECT_EQ(Input.Text(), UnicodeString(InitialText) + u"!");
}

TEST_F(TTextWindowTest, ChangedDigitFailsAuthenticationAfterTheMagicAndTheFormatWithinItKeepingTheThirdBox) {
    Click("Button1");
    Click("Button2");
    ASSERT_EQ(Comparison(), MatchTrue);
    const UnicodeString Hex = Memo("Memo2").Text();
    Memo("Memo3").SetText(u"kept");

    const struct {
        std::size_t Index;
        const char *Message;
    } Cases[] = {{16, AuthenticationFailed}, {199, AuthenticationFailed}, {0, WrongMagic}, {15, WrongMagic}};
    for (const auto &C : Cases) {
        Memo("Memo2").SetText(WithDigitChanged(Hex, C.Index));
        Click("Button2");
        EXPECT_EQ(Error(), C.Message) << C.Index;
        EXPECT_EQ(Memo("Memo3").Text(), u"kept") << C.Index;
    }
}

TEST_F(TTextWindowTest, LowerCaseHexDecrypts) {
    Click("Button1");
    Memo("Memo2").SetText(ToUnicodeString(ToQString(Memo("Memo2").Text()).toLower()));
    ASSERT_FALSE(IsUpperHex(Memo("Memo2").Text()));
    Click("Button2");
    EXPECT_EQ(Comparison(), MatchTrue);
    EXPECT_EQ(Memo("Memo3").Text(), InitialText);
}

TEST_F(TTextWindowTest, EnterAfterTheHexTextGivesTheConversionErrorAndKeepsTheThirdBox) {
    Click("Button1");
    Memo("Memo3").SetText(u"kept");
    TMemo &Hex = Memo("Memo2");
    Hex.setFocus();
    QTest::keyClick(&Hex, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&Hex, Qt::Key_Return);
    ASSERT_EQ(Hex.Text().substr(200), u"\r\n");
    Click("Button2");
    // The message ends in "value", so the error box adds the full stop.
    EXPECT_EQ(Error(), "'$\r\n' is not a valid integer value.");
    EXPECT_EQ(Memo("Memo3").Text(), u"kept");
}

// A lone LF is a line break in every box, however it arrives: the first box holds CR LF there, the
// container holds what the box holds, and the texts match.
TEST_F(TTextWindowTest, LoneLineFeedBecomesCrLfInTheBoxesAndTheTextsMatch) {
    TMemo &Input = Memo("Memo1");
    Input.SetText(u"");
    Input.setFocus();
    QApplication::clipboard()->setText(QStringLiteral("line one\nline two"));
    Input.paste();
    ASSERT_EQ(Input.Text(), u"line one\r\nline two");
    Click("Button1");
    EXPECT_EQ(Memo("Memo2").Text().size(), 2 * (2 * 18 + 52u));
    Click("Button2");
    EXPECT_EQ(Comparison(), MatchTrue);
    EXPECT_EQ(Memo("Memo3").Text(), u"line one\r\nline two");

    // A container made elsewhere from the text with its lone LF: the third box stores CR LF there, so
    // it matches the first box, not the text that was encrypted.
    const TBytes Password = TEncoding::Unicode().GetBytes(u"tamarind");
    Memo("Memo2").SetText(EncryptAES256String(Password, u"line one\nline two", TEncoding::Unicode()));
    Memo("Memo3").SetText(u"");
    Click("Button2");
    EXPECT_EQ(Comparison(), MatchTrue);
    EXPECT_EQ(Memo("Memo3").Text(), u"line one\r\nline two");
}

// Large enough that every box holds lines in several pieces and every conversion runs in many blocks:
// the hex digits in the second box are the library's text form of the first box's text, and the third
// box stores the decrypted line breaks as CR LF.
TEST_F(TTextWindowTest, ALargeTextGoesThroughBothCommandsByTheWholeTextRules) {
    UnicodeString Raw(3 * TMemo::LinePiece + 123, u'q'); // one long line
    for (int Line = 0; Line < 3000; ++Line)
        Raw += Line % 3 == 0 ? u"\nlone line feed" : Line % 3 == 1 ? u"\rlone carriage return" : u"\r\nboth";
    Raw += u"\u00E1\U0001F600";
    UnicodeString Normal;
    for (std::size_t I = 0; I < Raw.size(); ++I) {
        if (Raw[I] == u'\r' || Raw[I] == u'\n') {
            Normal += u"\r\n";
            I += Raw[I] == u'\r' && I + 1 < Raw.size() && Raw[I + 1] == u'\n';
        } else {
            Normal += Raw[I];
        }
    }
    const TBytes Password = TEncoding::Unicode().GetBytes(u"tamarind");

    Memo("Memo1").SetText(Raw);
    ASSERT_EQ(SizeAndHash(Memo("Memo1").Text()), SizeAndHash(Normal));
    Click("Button1");
    const UnicodeString Hex = Memo("Memo2").Text();
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(Hex.size(), 2 * (2 * Normal.size() + 52));
    EXPECT_TRUE(IsUpperHex(Hex));
    EXPECT_EQ(SizeAndHash(DecryptAES256String(Password, Hex, TEncoding::Unicode())), SizeAndHash(Normal));

    Click("Button2");
    EXPECT_EQ(Comparison(), MatchTrue);
    EXPECT_EQ(SizeAndHash(Memo("Memo3").Text()), SizeAndHash(Normal));

    // The raw text, lone line breaks and all, encrypted elsewhere and typed in lower case: the third
    // box stores CR LF, so it matches the first box; a last code unit changed in the first box does not.
    UnicodeString Lower = EncryptAES256String(Password, Raw, TEncoding::Unicode());
    for (char16_t &C : Lower)
        if (C >= u'A' && C <= u'F')
            C = static_cast<char16_t>(C - u'A' + u'a');
    Memo("Memo2").SetText(Lower);
    Memo("Memo3").SetText(u"");
    UnicodeString Edited = Normal;
    Edited.back() = u'!';
    Memo("Memo1").SetText(Edited);
    Click("Button2");
    EXPECT_EQ(Comparison(), MatchFalse);
    EXPECT_EQ(SizeAndHash(Memo("Memo3").Text()), SizeAndHash(Normal));
}

// The commands give a large array's memory back as a box takes in what was made of it. Decrypting
// over a third box of the same length that differs only at its end, the box compares the two texts
// first: that must leave the bytes whole for the filling after it.
TEST_F(TTextWindowTest, ATextOfMegabytesReachesTheThirdBoxWholeAfterAComparisonOfItAll) {
    UnicodeString Text;
    while (Text.size() < 1'500'000)
        Text += u"a line of a text of megabytes, \u00E1 \U0001F600\r\n";
    Text += u"end";
    UnicodeString Near = Text;
    Near.back() = u'!';
    Memo("Memo1").SetText(Text);
    Click("Button1");
    ASSERT_EQ(Memo("Memo2").TextLength(), 2 * (2 * Text.size() + 52));
    Memo("Memo3").SetText(Near);
    Click("Button2");
    EXPECT_EQ(Comparison(), MatchTrue);
    EXPECT_EQ(SizeAndHash(Memo("Memo3").Text()), SizeAndHash(Text));
    EXPECT_EQ(SizeAndHash(DecryptAES256String(TEncoding::Unicode().GetBytes(u"tamarind"),
                                              Memo("Memo2").Text(), TEncoding::Unicode())),
              SizeAndHash(Text));
}

// A container of one plaintext byte gives no text: the error box, and the third box keeps its text.
TEST_F(TTextWindowTest, AContainerOfOneByteFailsAndKeepsTheThirdBox) {
    const TBytes Container = EncryptAES256Bytes(TEncoding::Unicode().GetBytes(u"tamarind"), TBytes{0x41});
    UnicodeString Hex(2 * Container.size(), u' ');
    BytesToHex(Container.data(), Container.size(), Hex.data());
    Memo("Memo2").SetText(Hex);
    Memo("Memo3").SetText(u"kept");
    Click("Button2");
    EXPECT_EQ(Error(), "No mapping for the Unicode character exists in the target multi-byte code page.");
    EXPECT_EQ(Memo("Memo3").Text(), u"kept");
}

TEST_F(TTextWindowTest, PasswordChangedBetweenTheCommandsFailsAuthentication) {
    Click("Button1");
    Memo("Memo3").SetText(u"kept");
    SetPassword(QStringLiteral("tamarinD"));
    Click("Button2");
    EXPECT_EQ(Error(), AuthenticationFailed);
    EXPECT_EQ(Memo("Memo3").Text(), u"kept");
}

TEST_F(TTextWindowTest, PasswordReachesTheLibraryAsUtf16LittleEndianAndAUtf8ContainerFailsHere) {
    SetPassword(QString::fromUtf8("\xC3\x81rv\xC3\xADz\xE2\x82\xAC\xF0\x9F\x94\x91")); // Árvíz€🔑
    Click("Button1");
    ASSERT_TRUE(Shown.empty());
    // The bytes written out, not taken from any conversion the window uses.
    const TBytes Utf16Le = {0xC1, 0x00, 'r',  0x00, 'v',  0x00, 0xED, 0x00,
                            'z',  0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x11, 0xDD};
    EXPECT_EQ(DecryptAES256String(Utf16Le, Memo("Memo2").Text(), TEncoding::Unicode()), InitialText);

    // The file program's encoding of the same password gives another key.
    SetPassword(QStringLiteral("tamarind"));
    const TBytes Utf8 = {'t', 'a', 'm', 'a', 'r', 'i', 'n', 'd'};
    Memo("Memo2").SetText(EncryptAES256String(Utf8, InitialText, TEncoding::Unicode()));
    Memo("Memo3").SetText(u"kept");
    Click("Button2");
    EXPECT_EQ(Error(), AuthenticationFailed);
    EXPECT_EQ(Memo("Memo3").Text(), u"kept");
}

TEST_F(TTextWindowTest, EmptyPasswordFailsAndKeepsTheSecondBox) {
    SetPassword(QString());
    Memo("Memo2").SetText(u"kept");
    Click("Button1");
    EXPECT_EQ(Error(), "Password must not be empty.");
    EXPECT_EQ(Memo("Memo2").Text(), u"kept");
}

TEST_F(TTextWindowTest, ABoxThatCannotTakeTheResultFailsTheCommandAndKeepsItsText) {
    Memo("Memo2").SetText(u"kept hex");
    Memo("Memo2").SetCapacity(199);
    Click("Button1");
    EXPECT_EQ(Error(), "Text exceeds memo capacity.");
    EXPECT_EQ(Memo("Memo2").Text(), u"kept hex");

    Memo("Memo2").SetCapacity(200);
    Click("Button1");
    ASSERT_TRUE(Shown.empty());
    Memo("Memo3").SetText(u"kept");
    Memo("Memo3").SetCapacity(22); // 24 code units take 23 positions
    Click("Button2");
    EXPECT_EQ(Error(), "Text exceeds memo capacity."); // and no comparison box
    EXPECT_EQ(Memo("Memo3").Text(), u"kept");
}

TEST_F(TTextWindowTest, RealComparisonBoxHasNoIconOneButtonAndTheApplicationTitle) {
    const TScopedMessagePresenter RealBox{TMessagePresenter{}};
    const velmora::testing::TModalBoxCloser Closer;
    // Both boxes empty: the comparison without any key derivation.
    Memo("Memo1").SetText(u"");
    Click("Button2");
    ASSERT_EQ(Closer.Boxes().size(), 1u);
    const velmora::testing::TShownBox &Box = Closer.Boxes()[0];
    EXPECT_EQ(Box.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(Box.Title.toStdString(), "Velmorastring");
    EXPECT_EQ(Box.Text.toStdString(), MatchTrue);
    EXPECT_EQ(Box.Buttons, 1);
}

} // namespace
