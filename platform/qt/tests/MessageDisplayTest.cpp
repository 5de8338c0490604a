/*
 * Pins down how messages and escaped exceptions reach the user: the title cut from the program's
 * path, the full stop added to exception text, and the box that shows them. Tests that hold a
 * TCapture replace the real box with a recorder, run the code, then read back the requests; one
 * test opens a real QMessageBox instead. The expected captions are the name of the test
 * executable, so renaming that target breaks several tests. The QString conversions are checked at
 * the end.
 */
#include "platform/qt/MessageDisplay.h"
#include "platform/Exceptions.h"
#include "platform/qt/QtStrings.h"
#include "testsupport/qt/ModalBoxCloser.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace velmora;

namespace {

// Scope's callback writes into Shown through `this`, so Shown is declared first and outlives Scope
// on destruction. A copied capture would still record into the object it was copied from.
struct TCapture {
    std::vector<TMessageRequest> Shown;
    TScopedMessagePresenter Scope{[this](const TMessageRequest &R) { Shown.push_back(R); }};
};

std::string Utf8(const UnicodeString &S) {
    return UnicodeToUtf8(S);
}

// Only the last path component counts, so the stop in "/opt/app.d/" is ignored and "My.Tool.exe"
// is cut to "My". The first character keeps its case. A name that starts with a stop leaves an
// empty title.
TEST(ApplicationTitle, FileNameUpToFirstStopWithTheRestLowerCase) {
    struct {
        std::u16string_view Path;
        std::u16string_view Title;
    } const Cases[] = {
        {u"/usr/local/bin/Velmora", u"Velmora"},
        {u"VelmoraString", u"Velmorastring"},
        {u"/opt/app.d/My.Tool.exe", u"My"},
        {u"velmora", u"velmora"},
        {u"/x/ÁRVÍZ", u"Árvíz"},
        {u"/x/\U0001D400BC", u"\U0001D400bc"}, // first character outside the BMP stays whole
        {u"/x/.hidden", u""},
        {u"", u""},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(Utf8(ApplicationTitleFromPath(C.Path)), Utf8(UnicodeString(C.Title)));
}

TEST(ApplicationTitle, ComesFromTheRunningProgram) {
    EXPECT_EQ(Utf8(ApplicationTitle()), "velmora_platform_qt_tests");
}

// The last character decides, compared with '.' (0x2E): '?' (0x3F) and 'é' (0xE9) lie above it and
// get a stop, '!' and '-' lie below and don't, and a final '.' is not doubled.
TEST(ExceptionDisplayText, FullStopAddedOnlyAfterCharactersAboveIt) {
    struct {
        std::u16string_view Message;
        std::u16string_view Shown;
    } const Cases[] = {
        {u"Password must not be empty.", u"Password must not be empty."},
        {u"'zz' is not a valid integer value", u"'zz' is not a valid integer value."},
        {u"Stream read error", u"Stream read error."},
        {u"path/", u"path/."}, // '/' is 0x2F
        {u"Really?", u"Really?."},
        {u"Wow!", u"Wow!"}, // '!' is 0x21
        {u"a-", u"a-"},     // '-' is 0x2D
        {u"Záró é", u"Záró é."},
        {u"", u""},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(Utf8(ExceptionDisplayText(C.Message)), Utf8(UnicodeString(C.Shown)))
            << Utf8(UnicodeString(C.Message));
}

TEST(RunGuarded, ShowsEveryKindOfExceptionInAnErrorBoxAndSwallowsIt) {
    TCapture Capture;
    RunGuarded([] { throw EStreamError(UnicodeString(u"Árvíztűrő hiba")); });
    RunGuarded([] { throw std::runtime_error("plain failure"); });
    RunGuarded([] { throw 42; });
    RunGuarded([] {}); // nothing thrown, nothing shown
    // Stops the test here on a wrong count, since the loop below indexes three entries. Four calls
    // giving three entries also shows that the empty one displayed nothing.
    ASSERT_EQ(Capture.Shown.size(), 3u);
    const char *Texts[] = {"Árvíztűrő hiba.", "plain failure.", "Unknown exception."};
    for (std::size_t I = 0; I < 3; ++I) {
        EXPECT_EQ(Capture.Shown[I].Icon, TMessageIcon::Error);
        EXPECT_EQ(Utf8(Capture.Shown[I].Caption), "velmora_platform_qt_tests");
        EXPECT_EQ(Utf8(Capture.Shown[I].Text), Texts[I]);
    }
}

TEST(ShowMessage, HasNoIconAndTheApplicationTitle) {
    TCapture Capture;
    ShowMessage(u"Success, input and output match: True");
    ASSERT_EQ(Capture.Shown.size(), 1u);
    EXPECT_EQ(Capture.Shown[0].Icon, TMessageIcon::None);
    EXPECT_EQ(Utf8(Capture.Shown[0].Caption), "velmora_platform_qt_tests");
    // Unlike exception text, a plain message gets no full stop, although it ends in a letter.
    EXPECT_EQ(Utf8(Capture.Shown[0].Text), "Success, input and output match: True");
}

// An event handler other than a click that throws is caught by the application object before the
// exception reaches the event loop.
class TThrowingObject : public QObject {
public:
    bool event(QEvent *E) override {
        if (E->type() == QEvent::User)
            throw EArgumentException(std::string_view("From an event handler"));
        return QObject::event(E);
    }
};

TEST(ApplicationObject, CatchesWhatAnEventHandlerThrows) {
    TCapture Capture;
    TThrowingObject Target;
    QCoreApplication::postEvent(&Target, new QEvent(QEvent::User)); // Qt takes ownership of posted events
    // Delivers the event within this call, so no event loop has to run; an exception the
    // application object let through would come out here.
    QCoreApplication::sendPostedEvents(&Target, QEvent::User);
    ASSERT_EQ(Capture.Shown.size(), 1u);
    EXPECT_EQ(Utf8(Capture.Shown[0].Text), "From an event handler.");
}

TEST(ShowMessage, RealBoxIsModalWithOneOkButton) {
    // Must exist before ShowMessage, which opens a modal box. No TCapture is in scope, so the
    // request goes to the real one.
    const velmora::testing::TModalBoxCloser Closer;
    ShowMessage(u"Hello");
    ASSERT_EQ(Closer.Boxes().size(), 1u);
    const velmora::testing::TShownBox &Box = Closer.Boxes()[0];
    EXPECT_EQ(Box.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(Box.Title.toStdString(), "velmora_platform_qt_tests");
    EXPECT_EQ(Box.Text.toStdString(), "Hello");
    EXPECT_EQ(Box.Buttons, 1);
    EXPECT_TRUE(Box.Modal);
}

TEST(QtStrings, CopyCodeUnitsUnchanged) {
    // Neither surrogate has its partner beside it, so a detour through UTF-8 could not keep them,
    // and a conversion that stopped at the NUL would give four units instead of six.
    const UnicodeString Text = {u'A', 0xD800, u'é', 0xDC00, u'\0', u'z'}; // lone surrogates, a NUL
    const QString Q = ToQString(Text);
    ASSERT_EQ(Q.size(), 6);
    EXPECT_EQ(Q.at(1).unicode(), 0xD800);
    EXPECT_EQ(ToUnicodeString(Q), Text);
    EXPECT_TRUE(ToUnicodeString(QString()).empty());
}

} // namespace
