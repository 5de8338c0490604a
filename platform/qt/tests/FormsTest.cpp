/*
 * Tests the layout arithmetic on bare rectangles through tables, then real windows, fonts, a text
 * box and the application's run. TSmallForm supplies a window with one control that stretches and
 * one that keeps to a corner. The command line and run tests use the TApplication that Instance()
 * returns, so one must exist before they start. Checks that need certain arguments or an installed
 * font are skipped where these are absent.
 */
#include "platform/qt/Forms.h"
#include "platform/qt/Application.h"
#include "testsupport/qt/Controls.h"

#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(AnchoredBounds, KeepsDistancesToTheAnchoredEdges) {
    const QSize Design(400, 300);
    const QRect Bounds(10, 20, 100, 50);
    // A client of 500x400 is 100 larger each way than the design, so a control tied to both edges
    // grows by 100 and one tied to the far edge alone moves by 100. With akTop only and a width of
    // 800, twice the centre is 2*10 + 100 = 120, which scales to 240, and (240 - 100) / 2 gives
    // the left edge 70.
    struct {
        TAnchors Anchors;
        QSize Client;
        QRect Expected;
    } const Cases[] = {
        {akLeft | akTop, {500, 400}, {10, 20, 100, 50}},
        {akLeft | akTop | akRight, {500, 400}, {10, 20, 200, 50}},
        {akTop | akRight, {500, 400}, {110, 20, 100, 50}},
        {akLeft | akTop | akRight | akBottom, {500, 400}, {10, 20, 200, 150}},
        {akLeft | akBottom, {500, 400}, {10, 120, 100, 50}},
        {akLeft | akTop | akRight | akBottom, {300, 200}, {10, 20, 0, 0}}, // never negative
        {akTop, {800, 300}, {70, 20, 100, 50}},                            // centre keeps its share
        {akLeft | akTop | akRight, {400, 300}, {10, 20, 100, 50}},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(AnchoredBounds(Bounds, C.Anchors, Design, C.Client), C.Expected) << "anchors " << C.Anchors;
}

TEST(PlacedOnScreen, CentresAWindowThatFitsAndPutsALargerOneAtTheCorner) {
    const QRect Available(100, 30, 800, 500); // a screen's free area beside a panel
    // Half the spare space is added to the area's corner, on each axis by itself: a 400x300 frame
    // leaves 400 and 200, giving 100 + 200 = 300 and 30 + 100 = 130. Negative spare space counts
    // as zero, which puts a larger window at 100, 30.
    const struct {
        QSize Frame;
        QPoint Expected;
    } Cases[] = {
        {{400, 300}, {300, 130}},  // fits: centred
        {{800, 500}, {100, 30}},   // just fits
        {{1096, 752}, {100, 30}},  // larger both ways: the corner
        {{1096, 300}, {100, 130}}, // wider only: the left edge, centred in height
        {{400, 752}, {300, 30}},   // taller only
    };
    for (const auto &C : Cases)
        EXPECT_EQ(PlacedOnScreen(C.Frame, Available), C.Expected)
            << C.Frame.width() << "x" << C.Frame.height();
}

// Run by its own ctest entry with Qt's options and file names on the command line.
TEST(ApplicationCommandLine, QtTakesItsOptionsAndTheFileNamesAreLeft) {
    // Only a run given the arguments below checks them; in any other run there are none to check.
    const QStringList Arguments = QCoreApplication::arguments();
    if (!Arguments.contains(QStringLiteral("--check-command-line")))
        GTEST_SKIP() << "run without the command line this test checks";
    // velmora_platform_qt_tests -style windows -reverse --check-command-line first.velmora -- -second
    EXPECT_EQ(QApplication::style()->name().toLower().toStdString(), "windows");
    // The effect of -reverse, which shows that Qt acted on the option.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // The check option is dropped for its leading dash, while "-second" counts as a file name
    // because it follows "--".
    EXPECT_EQ(TApplication::Instance()->FileNames(),
              (QStringList{QStringLiteral("first.velmora"), QStringLiteral("-second")}));
}

// A form of 200x100 whose two controls both end 8 pixels from the right edge: 8 + 184 and 117 + 75
// are each 192. The edit box is tied to both sides and the button to the bottom right corner, so
// one resize shows stretching and moving together.
class TSmallForm : public TForm {
public:
    TSmallForm()
        : TForm("SmallForm", u"Small", 200, 100, FontByCharHeight(QStringLiteral("No Such Font"), 12)) {
        Place(Edit, "Edit1", {8, 8, 184, 22}, akLeft | akTop | akRight);
        Place(Button, "Button1", {117, 67, 75, 25}, akRight | akBottom);
        SetTabOrder({&Button, &Edit});
    }
    // Members with this form as parent: they exist before the constructor's body places them, and
    // they are destroyed before the QWidget base, which therefore finds no children of these to
    // delete a second time.
    QLineEdit Edit{this};
    QPushButton Button{this};
};

TEST(TForm, PlacesNamesAndReanchorsControlsOnResize) {
    TSmallForm Form;
    EXPECT_EQ(Form.windowTitle().toStdString(), "Small");
    EXPECT_EQ(Form.size(), QSize(200, 100));
    EXPECT_EQ(Form.findChild<QLineEdit *>("Edit1"), &Form.Edit);
    EXPECT_EQ(Form.Button.geometry(), QRect(117, 67, 75, 25));
    // Qt sends a visible window its resize event at once, but holds it back for a hidden one until
    // it is shown, so the controls would not have moved yet.
    Form.show();
    // 60 wider and 40 taller: the edit box grows from 184 to 244, and the button moves from 117,
    // 67 to 177, 107.
    Form.resize(260, 140);
    EXPECT_EQ(Form.Edit.geometry(), QRect(8, 8, 244, 22));
    EXPECT_EQ(Form.Button.geometry(), QRect(177, 107, 75, 25));
    EXPECT_EQ(&velmora::testing::NextTabStop(Form.Button, Form), &Form.Edit);
}

TEST(FontByCharHeight, FallsBackToSansSerifAtTheSameHeight) {
    const QFont Missing = FontByCharHeight(QStringLiteral("No Such Font"), 12);
    EXPECT_EQ(Missing.pixelSize(), 12);
    EXPECT_EQ(Missing.styleHint(), QFont::SansSerif);
    const QFont Present = FontByCharHeight(QStringLiteral("DejaVu Sans"), 16);
    // QFontInfo names the face really in use, whereas QFont only repeats the one asked for.
    if (QFontInfo(Present).family() != QStringLiteral("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans not installed";
    EXPECT_EQ(Present.family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(Present.pixelSize(), 16);
    // The list is in order of preference, and the first family that is installed is taken.
    const QFont FirstInstalled =
        FontByCharHeight(QStringList{QStringLiteral("No Such Font"), QStringLiteral("DejaVu Sans")}, 9);
    EXPECT_EQ(FirstInstalled.family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(FirstInstalled.pixelSize(), 9);
}

TEST(AppendLine, AddsLinesAtTheEndAndPaintsAtOnce) {
    QPlainTextEdit Memo;
    Memo.resize(200, 100);
    Memo.show();
    // repaint() does nothing on a widget that isn't visible, so the window has to be on the screen
    // before paints are counted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Memo));
    int Paints = 0;
    struct TCounter : QObject {
        int &Count;
        explicit TCounter(int &C) : Count(C) {}
        bool eventFilter(QObject *, QEvent *E) override {
            if (E->type() == QEvent::Paint)
                ++Count;
            // False passes the event on, so the memo still paints itself and the counter only
            // watches.
            return false;
        }
    } Counter(Paints);
    // A scrolling text box paints on its viewport, so the filter must sit there and not on the
    // memo.
    Memo.viewport()->installEventFilter(&Counter);
    AppendLine(Memo, u"first");
    EXPECT_GE(Paints, 1); // painted without the event loop running
    AppendLine(Memo, u"second");
    EXPECT_EQ(Memo.toPlainText().toStdString(), "first\nsecond");
}

TEST(ApplicationObject, RunShowsTheFirstFormCentredAndEndsWhenItCloses) {
    TApplication &Application = *TApplication::Instance();
    Application.SetMainFormOnTaskBar(true);
    TSmallForm &Main = Application.CreateForm<TSmallForm>();
    TSmallForm &Second = Application.CreateForm<TSmallForm>();
    // An assertion, because Run shows only the main form: if that were another one, closing Main
    // below would not end the loop and the test would hang.
    ASSERT_EQ(Application.MainForm(), &Main);
    bool WasVisible = false;
    QPoint Centre, ScreenCentre;
    // The timer can't fire before the event loop inside Run starts, by which time the form has
    // been shown and centred. Closing it, the last visible window, lets Run return.
    QTimer::singleShot(0, &Main, [&] {
        WasVisible = Main.isVisible();
        Centre = Main.frameGeometry().center();
        ScreenCentre = Main.screen()->availableGeometry().center();
        Main.close();
    });
    EXPECT_EQ(Application.Run(), 0);
    EXPECT_TRUE(WasVisible);
    // Halving odd sizes in integers can shift the centre, so a difference of one pixel is
    // accepted.
    EXPECT_LE((Centre - ScreenCentre).manhattanLength(), 1);
    EXPECT_FALSE(Second.isVisible()); // only the main window is shown
    EXPECT_FALSE(Main.isVisible());
}

} // namespace
