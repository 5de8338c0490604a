// The window by keyboard, by screen reader and through the clipboard. None of it changes what the
// window shows; its geometry and captions are checked in TextWindowTest.cpp.

#include "TextWindowTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>

using namespace velmora;

namespace {

TEST_F(TTextWindowTest, EnterOnAFocusedButtonClicksIt) {
    for (const char *Name : {"Button1", "Button2"}) {
        SCOPED_TRACE(Name);
        velmora::testing::ExpectEnterClicks(Control<QPushButton>(Name));
    }
    // Two encryptions, then two decryptions of the second one, each telling its result.
    ASSERT_EQ(Shown.size(), 2u);
    for (const TMessageRequest &Box : Shown)
        EXPECT_EQ(UnicodeToUtf8(Box.Text), MatchTrue);
}

TEST_F(TTextWindowTest, EveryControlHasAnAccessibleName) {
    const velmora::testing::TAccessibleTexts Rows[] = {
        {"Button1", "Encrypt"},       {"Memo1", "Text to encrypt"},
        {"Button2", "Decrypt"},       {"Memo2", "Encrypted text, hexadecimal"},
        {"Memo3", "Decrypted text"},  {"Label1", "Password:"},
        {"EditPassword", "Password"},
    };
    velmora::testing::ExpectAccessibleTexts(*Form, Rows);
    // The buttons say what they do, beyond their captions.
    for (const char *Button : {"Button1", "Button2"})
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(&Control<QWidget>(Button))
                         ->text(QAccessible::Description)
                         .isEmpty());
    EXPECT_EQ(Control<QLabel>("Label1").buddy(), &Control<QWidget>("EditPassword"));
}

// What the user pastes is what gets encrypted, and what the user copies out is what was decrypted.
TEST_F(TTextWindowTest, PastedAndCopiedTextsKeepEveryCodeUnit) {
    const QString Text = QStringLiteral("first\u2029second\r\nthird \u2028\u00A0end");
    QClipboard &Clipboard = *QApplication::clipboard();
    Clipboard.setText(Text);
    TMemo &First = Memo("Memo1");
    First.setFocus();
    QTest::keyClick(&First, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&First, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(First.Text(), ToUnicodeString(Text));

    Click("Button1");
    Click("Button2");
    EXPECT_EQ(Comparison(), MatchTrue);

    Clipboard.clear();
    TMemo &Third = Memo("Memo3");
    Third.setFocus();
    QTest::keyClick(&Third, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&Third, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard.text(), Text);
}

} // namespace
