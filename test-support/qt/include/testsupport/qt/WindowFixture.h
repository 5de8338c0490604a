#pragma once
// A fresh window of class TWindow for each test, shown, with every message the program would show
// captured instead (real boxes: ModalBoxCloser.h). The windows' own fixtures add what only they need.

#include "testsupport/qt/Controls.h"

#include "platform/qt/MessageDisplay.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora::testing {

template <class TWindow> class TWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TWindow>();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    void TearDown() override { Form.reset(); }

    template <class T> T &Control(const char *Name) { return velmora::testing::Control<T>(*Form, Name); }

    void Click(const char *Button) { velmora::testing::Click(Control<QAbstractButton>(Button)); }

    // Declared before the window, so that the window goes first.
    std::vector<TMessageRequest> Shown;
    TScopedMessagePresenter Presenter{[this](const TMessageRequest &R) { Shown.push_back(R); }};
    std::unique_ptr<TWindow> Form;
};

} // namespace velmora::testing
