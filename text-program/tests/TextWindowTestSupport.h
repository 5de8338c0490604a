#pragma once
// A fresh window, shown, with every message box captured instead of shown.

#include "Unit2.h"

#include "platform/qt/MessageDisplay.h"
#include "platform/qt/QtStrings.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TTextWindowTest : public testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm2>();
        Form->show();
    }

    void TearDown() override { Form.reset(); }

    template <class T> T &Control(const char *Name) {
        T *Found = Form->findChild<T *>(QString::fromLatin1(Name));
        if (!Found)
            throw std::runtime_error(std::string("no control ") + Name);
        return *Found;
    }

    TMemo &Memo(const char *Name) { return Control<TMemo>(Name); }

    void Click(const char *Button) { QTest::mouseClick(&Control<QPushButton>(Button), Qt::LeftButton); }

    void SetPassword(const QString &Text) { Control<QLineEdit>("EditPassword").setText(Text); }

    // The one box a command showed; its icon and caption are checked here.
    std::string OnlyMessage(velmora::TMessageIcon Icon) {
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

    std::vector<velmora::TMessageRequest> Shown;
    velmora::TScopedMessagePresenter Presenter{
        [this](const velmora::TMessageRequest &R) { Shown.push_back(R); }};
    std::unique_ptr<TForm2> Form;
};

inline constexpr char MatchTrue[] = "Success, input and output match: True";
inline constexpr char MatchFalse[] = "Success, input and output match: False";
inline constexpr char16_t InitialText[] = u"Árvíztűrőtükörfúrógép.\r\n";
