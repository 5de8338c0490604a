/*
 * Gives the window tests a fixture that finds controls by object name and reads back the message
 * boxes captured in Shown. A test clicks a button, then calls Comparison or Error, which both go
 * through OnlyMessage to check the box and take it out. Each command's box must be taken before
 * the next command, or two would be counted.
 */
#pragma once
// A fresh window, shown, with every message box captured instead of shown.

#include "Unit2.h"

#include "testsupport/qt/WindowFixture.h"

#include "platform/qt/MessageDisplay.h"
#include "platform/qt/QtStrings.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <string>
#include <vector>

class TTextWindowTest : public velmora::testing::TWindowFixture<TForm2> {
protected:
    TMemo &Memo(const char *Name) { return Control<TMemo>(Name); }

    void SetPassword(const QString &Text) { Control<QLineEdit>("EditPassword").setText(Text); }

    // The one box a command showed; its icon and caption are checked here.
    std::string OnlyMessage(velmora::TMessageIcon Icon) {
        // With no box or several, the test fails here and the empty result keeps Shown[0] from
        // being read out of range. Shown is left uncleared on this path.
        if (Shown.size() != 1) {
            ADD_FAILURE() << Shown.size() << " boxes shown";
            return {};
        }
        EXPECT_EQ(Shown[0].Icon, Icon);
        EXPECT_EQ(velmora::UnicodeToUtf8(Shown[0].Caption), "Velmorastring");
        std::string Text = velmora::UnicodeToUtf8(Shown[0].Text);
        Shown.clear();
        return Text;
    }

    std::string Comparison() { return OnlyMessage(velmora::TMessageIcon::None); }
    std::string Error() { return OnlyMessage(velmora::TMessageIcon::Error); }
};

inline constexpr char MatchTrue[] = "Success, input and output match: True";
inline constexpr char MatchFalse[] = "Success, input and output match: False";
inline constexpr char16_t InitialText[] = u"Árvíztűrőtükörfúrógép.\r\n";
