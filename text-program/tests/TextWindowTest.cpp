// The window as it starts: caption, size, font, controls and their places, tab order, initial texts.

#include "TextWindowTestSupport.h"

#include "testsupport/qt/ScopedSetting.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTextBlock>
#include <QTextLayout>

using namespace velmora;

namespace {

// The expected place of one control, looked up by object name. Bounds holds left, top, width and
// height in the window's client coordinates.
struct TControlRow {
    const char *Name;
    QRect Bounds;
};

// Shared by the geometry and font tests, so a control added to the window needs a row here to be
// covered by both. The right edges line up: the password box ends at 442 + 174 = 616, as do the
// memos at 8 + 608, leaving 8 of the 624 pixels.
const TControlRow ControlRows[] = {
    {"Button1", {8, 8, 75, 25}},          {"Memo1", {8, 39, 608, 58}},   {"Button2", {8, 103, 75, 25}},
    {"Memo2", {8, 134, 608, 120}},        {"Memo3", {8, 260, 608, 173}}, {"Label1", {336, 14, 100, 14}},
    {"EditPassword", {442, 11, 174, 22}},
};

TEST_F(TTextWindowTest, CaptionClientSizeAndGeometryThatNoResizeMoves) {
    EXPECT_EQ(Form->objectName().toStdString(), "Form2");
    EXPECT_EQ(Form->windowTitle().toStdString(), "Velmora Strings");
    EXPECT_EQ(Form->size(), QSize(624, 441));
    // A larger window must not stretch the controls, and one of 300 by 200, too small for the 608
    // pixel memos, must not squeeze them. Coming back to the first size shows that nothing drifted
    // on the way.
    for (const QSize Client : {QSize(624, 441), QSize(900, 700), QSize(300, 200), QSize(624, 441)}) {
        Form->resize(Client);
        for (const TControlRow &Row : ControlRows)
            EXPECT_EQ(Control<QWidget>(Row.Name).geometry(), Row.Bounds)
                << Row.Name << " at " << Client.width();
    }
    // The password setting sits in the band beside Button1 and overlaps nothing.
    for (const TControlRow &A : ControlRows)
        for (const TControlRow &B : ControlRows)
            if (&A != &B) {
                // Comparing addresses skips only a row against itself. Edges that merely touch
                // would not count as intersecting.
                EXPECT_FALSE(A.Bounds.intersects(B.Bounds)) << A.Name << " / " << B.Name;
            }
}

TEST_F(TTextWindowTest, FontIsTwelvePixelSegoeUIOrTheSansSerifFallbackForEveryControl) {
    const QFont Font = Form->font();
    EXPECT_EQ(Font.pixelSize(), 12);
    // The expected family depends on the machine: Segoe UI wins, then Tahoma. With neither, the
    // family is the system's choice and only the style hint can be checked. QFontInfo gives the
    // font really matched, while QFont holds what was asked for.
    const QStringList Installed = QFontDatabase::families();
    if (Installed.contains(QStringLiteral("Segoe UI"), Qt::CaseInsensitive)) {
        EXPECT_EQ(QFontInfo(Font).family().toStdString(), "Segoe UI");
    } else if (Installed.contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) {
        EXPECT_EQ(QFontInfo(Font).family().toStdString(), "Tahoma");
    } else {
        EXPECT_EQ(Font.styleHint(), QFont::SansSerif);
    }
    for (const TControlRow &Row : ControlRows)
        EXPECT_EQ(Control<QWidget>(Row.Name).font(), Font) << Row.Name;
}

TEST_F(TTextWindowTest, EveryCaptionFitsItsLabel) {
    velmora::testing::ExpectEveryCaptionFits(*Form);
}

TEST_F(TTextWindowTest, InitialTextsAndBoxSettings) {
    EXPECT_EQ(Control<QPushButton>("Button1").text().toStdString(), "Encrypt");
    EXPECT_EQ(Control<QPushButton>("Button2").text().toStdString(), "Decrypt");
    EXPECT_EQ(Control<QLabel>("Label1").text().toStdString(), "Password:");
    EXPECT_EQ(Memo("Memo1").Text(), InitialText);
    // 22 visible characters plus CR and LF, counted in UTF-16 code units.
    EXPECT_EQ(Memo("Memo1").Text().size(), 24u);
    // The line and an empty last line.
    const QTextDocument &First = *Memo("Memo1").document();
    int Lines = 0;
    for (QTextBlock Block = First.begin(); Block.isValid(); Block = Block.next()) {
        // Asking for the rectangle makes the plain text layout lay the block out; before that its
        // line count may still be zero. The final line break starts a second, empty block, so 1 +
        // 1 = 2 lines, and a wrapped first line would give 3.
        First.documentLayout()->blockBoundingRect(Block);
        Lines += Block.layout()->lineCount();
    }
    EXPECT_EQ(Lines, 2);
    EXPECT_TRUE(Memo("Memo2").Text().empty());
    EXPECT_TRUE(Memo("Memo3").Text().empty());
    for (const char *Name : {"Memo1", "Memo2", "Memo3"}) {
        const TMemo &Box = Memo(Name);
        EXPECT_FALSE(Box.isReadOnly()) << Name;
        EXPECT_EQ(Box.lineWrapMode(), QPlainTextEdit::WidgetWidth) << Name;
        // Memo2 receives hex digits, which have no word boundary to break at.
        EXPECT_EQ(Box.wordWrapMode(), Box.objectName() == QStringLiteral("Memo2")
                                          ? QTextOption::WrapAnywhere
                                          : QTextOption::WrapAtWordBoundaryOrAnywhere)
            << Name;
        EXPECT_EQ(Box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << Name;
        EXPECT_EQ(Box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << Name;
        EXPECT_EQ(Box.maximumBlockCount(), 0) << Name; // no length limit
    }
}

TEST_F(TTextWindowTest, PasswordSettingIsMaskedDefaultsToTamarindAndIsKeptNowhere) {
    QLineEdit &Edit = Control<QLineEdit>("EditPassword");
    EXPECT_EQ(Edit.text().toStdString(), "tamarind");
    EXPECT_EQ(Edit.echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QLabel>("Label1").buddy(), &Edit);
    Edit.setText(QStringLiteral("changed"));
    // Destroys the old window before the next is built, so the two never coexist. Edit dangles
    // from here on, hence the new lookup below.
    Form.reset();
    Form = std::make_unique<TForm2>();
    EXPECT_EQ(Control<QLineEdit>("EditPassword").text().toStdString(), "tamarind");
}

TEST_F(TTextWindowTest, DefaultPasswordIsASetting) {
    const velmora::testing::TScopedSetting Setting(QStringLiteral("InitialPassword"),
                                                   QStringLiteral("papaya"));
    // The fixture's window was built before the setting changed, so only a new one can pick it up.
    Form.reset();
    Form = std::make_unique<TForm2>();
    EXPECT_EQ(Control<QLineEdit>("EditPassword").text().toStdString(), "papaya");
}

TEST_F(TTextWindowTest, TabOrderFollowsTheBoxesAndEndsAtThePassword) {
    // Button1 is named again at the end because the chain must close into a ring.
    velmora::testing::ExpectTabOrder(
        *Form, {"Button1", "Memo1", "Button2", "Memo2", "Memo3", "EditPassword", "Button1"});
    EXPECT_EQ(Form->focusWidget(), &Control<QWidget>("Button1"));
}

TEST_F(TTextWindowTest, TabInABoxMovesOnAndEnterMakesANewLine) {
    TMemo &Box = Memo("Memo2");
    Box.setFocus();
    QTest::keyClicks(&Box, "ab");
    QTest::keyClick(&Box, Qt::Key_Return);
    QTest::keyClicks(&Box, "c");
    EXPECT_EQ(Box.Text(), u"ab\r\nc");
    Form->activateWindow();
    QTest::keyClick(&Box, Qt::Key_Tab);
    // Unchanged text proves that Tab moved the focus without also inserting a tab character.
    EXPECT_EQ(Box.Text(), u"ab\r\nc");
    EXPECT_EQ(Form->focusWidget(), &Control<QWidget>("Memo3"));
}

} // namespace
