/*
 * Sends simulated clicks and key presses to a window's controls and compares their reactions,
 * focus order, accessible texts and caption widths with what a test expects. Controls given by
 * name go through the header's lookup, which throws when one is missing; other mismatches become
 * gtest failures. A failed ASSERT_ leaves only the helper it stands in, so the calling test runs
 * on.
 */
#include "testsupport/qt/Controls.h"

#include <QAccessible>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace velmora::testing {

void Click(QAbstractButton &Button) {
    QTest::mouseClick(&Button, Qt::LeftButton);
}

void ExpectEnterClicks(QAbstractButton &Button) {
    const QSignalSpy Clicks(&Button, &QAbstractButton::clicked);
    Button.setFocus();
    QTest::keyClick(&Button, Qt::Key_Return);
    // A keypad key carries KeypadModifier by itself, so that flag alone must still click.
    QTest::keyClick(&Button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Clicks.count(), 2);
    QTest::keyClick(&Button, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(&Button, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_EQ(Clicks.count(), 2) << "Enter with a modifier is another key";
}

QWidget &NextTabStop(QWidget &From, const QWidget &Window) {
    QWidget *Next = From.nextInFocusChain();
    // The focus chain is a ring that also holds the window and controls Tab passes over. At least
    // one control besides Window must take Tab, or this never ends; if From is the only one, it is
    // returned.
    while ((Next->focusPolicy() & Qt::TabFocus) == 0 || Next == &Window)
        Next = Next->nextInFocusChain();
    return *Next;
}

void ExpectTabOrder(QWidget &Window, std::initializer_list<const char *> Order) {
    ASSERT_GE(Order.size(), 2u);
    QWidget *Current = &Control<QWidget>(Window, *Order.begin());
    for (auto Name = Order.begin() + 1; Name != Order.end(); ++Name) {
        QWidget &Next = NextTabStop(*Current, Window);
        EXPECT_EQ(Next.objectName().toStdString(), *Name) << "after " << Current->objectName().toStdString();
        // Goes on from the control actually reached, so one wrong stop can fail the later names
        // too.
        Current = &Next;
    }
}

void ExpectAccessibleTexts(QWidget &Window, std::span<const TAccessibleTexts> Rows) {
    std::set<QString> Named;
    for (const TAccessibleTexts &Row : Rows) {
        SCOPED_TRACE(Row.Control);
        Named.insert(QString::fromLatin1(Row.Control));
        QAccessibleInterface *Interface =
            QAccessible::queryAccessibleInterface(&Control<QWidget>(Window, Row.Control));
        ASSERT_NE(Interface, nullptr);
        EXPECT_EQ(Interface->text(QAccessible::Name).toStdString(), Row.Name);
        if (Row.Description) {
            EXPECT_EQ(Interface->text(QAccessible::Description).toStdString(), Row.Description);
        }
    }
    // Only direct children need a row, not the parts nested inside them.
    for (const QWidget *Child : Window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_EQ(Named.count(Child->objectName()), 1u)
            << Child->objectName().toStdString() << " is not listed";
}

void ExpectEveryCaptionFits(const QWidget &Window) {
    const QList<QLabel *> Labels = Window.findChildren<QLabel *>();
    ASSERT_FALSE(Labels.isEmpty());
    for (const QLabel *Label : Labels) {
        const QFontMetrics Metrics(Label->font());
        // Measures the text as one unwrapped line.
        EXPECT_LE(Metrics.horizontalAdvance(Label->text()), Label->contentsRect().width())
            << Label->objectName().toStdString() << " \"" << Label->text().toStdString() << "\" in "
            << QFontInfo(Label->font()).family().toStdString() << " " << Label->font().pixelSize() << " px";
    }
}

} // namespace velmora::testing
