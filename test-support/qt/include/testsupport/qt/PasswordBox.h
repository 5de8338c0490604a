#pragma once
// The password box's wipe as a user would leave it: typed, partly deleted, then the window closed.

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

// Types into Box, deletes the last character and closes Window: the box must be empty afterwards, and
// the memory it held (shared by a copy of its text taken before the close) must be zeroes.
inline void ExpectClosingWipesThePasswordBox(QWidget &Window, QLineEdit &Box) {
    Box.clear();
    Box.setFocus();
    QTest::keyClicks(&Box, QStringLiteral("typed, then deleted"));
    QTest::keyClick(&Box, Qt::Key_Backspace);
    const QString Held = Box.text();
    ASSERT_EQ(Held.size(), 18);
    Window.close();
    EXPECT_TRUE(Box.text().isEmpty());
    EXPECT_TRUE(std::all_of(Held.begin(), Held.end(), [](QChar C) { return C.unicode() == 0; }))
        << "the password is still in the box's memory";
}
