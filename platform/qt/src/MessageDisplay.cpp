/*
 * Turns texts and exceptions into requests for a message box and hands each to the installed
 * presenter, or to a modal QMessageBox when there is none. Plain messages and errors meet in
 * Present, which adds the application title as caption. ShowCurrentException finds out the type of
 * the exception being handled and sends standard ones through ShowException. The title is derived
 * from the program's path and stays empty until a QCoreApplication exists.
 */
#include "platform/qt/MessageDisplay.h"

#include "platform/Exceptions.h"
#include "platform/qt/QtStrings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <utility>

namespace velmora {

namespace {

void ShowRealMessageBox(const TMessageRequest &Request) {
    const QMessageBox::Icon Icon =
        Request.Icon == TMessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox Box(Icon, ToQString(Request.Caption), ToQString(Request.Text), QMessageBox::Ok,
                    QApplication::activeWindow());
    Box.exec();
}

TMessagePresenter &CurrentPresenter() {
    static TMessagePresenter Presenter;
    return Presenter;
}

void Present(TMessageIcon Icon, UnicodeString Text) {
    TMessageRequest Request{Icon, ApplicationTitle(), std::move(Text)};
    // The condition tests the function itself: an empty std::function is false, which selects the
    // real box.
    if (const TMessagePresenter &Presenter = CurrentPresenter())
        Presenter(Request);
    else
        ShowRealMessageBox(Request);
}

} // namespace

TMessagePresenter SetMessagePresenter(TMessagePresenter Presenter) {
    return std::exchange(CurrentPresenter(), std::move(Presenter));
}

UnicodeString ApplicationTitleFromPath(std::u16string_view ProgramPath) {
    const std::size_t Slash = ProgramPath.find_last_of(u'/');
    std::u16string_view Name =
        Slash == std::u16string_view::npos ? ProgramPath : ProgramPath.substr(Slash + 1);
    // Without a full stop find gives npos and the whole name is kept. A name that starts with one,
    // such as ".tool", leaves nothing, so the title is empty.
    Name = Name.substr(0, Name.find(u'.'));
    if (Name.empty())
        return {};
    // The first character may be a surrogate pair; it stays as it is.
    const std::size_t First =
        Name.size() > 1 && QChar::isHighSurrogate(Name[0]) && QChar::isLowSurrogate(Name[1]) ? 2 : 1;
    return UnicodeString(Name.substr(0, First)) + ToUnicodeString(ToQString(Name.substr(First)).toLower());
}

UnicodeString ApplicationTitle() {
    if (!QCoreApplication::instance())
        return {};
    return ApplicationTitleFromPath(ToUnicodeString(QCoreApplication::applicationFilePath()));
}

UnicodeString ExceptionDisplayText(std::u16string_view Message) {
    UnicodeString Text(Message);
    // Code units are compared, not kinds of character: "Failed" becomes "Failed.", "Failed!" stays
    // because '!' (33) is below '.' (46), and "Why?" becomes "Why?." because '?' is 63.
    if (!Text.empty() && Text.back() > u'.')
        Text += u'.';
    return Text;
}

void ShowMessage(const UnicodeString &Text) {
    Present(TMessageIcon::None, Text);
}

void ShowException(const std::exception &E) {
    // Exception gives its message in UTF-16; the what() of any other standard exception is read as
    // UTF-8.
    if (const auto *Own = dynamic_cast<const Exception *>(&E))
        Present(TMessageIcon::Error, ExceptionDisplayText(Own->Message()));
    else
        Present(TMessageIcon::Error, ExceptionDisplayText(Utf8ToUnicode(E.what())));
}

void ShowCurrentException() noexcept {
    try {
        // Rethrowing lets the handlers below sort the exception by type. With no exception being
        // handled, a bare throw ends the program, and so does an exception thrown by the
        // presenter, because it would leave a noexcept function.
        throw;
    } catch (const std::exception &E) {
        ShowException(E);
    } catch (...) {
        // Nothing of ours throws anything else; still, it must not unwind through Qt.
        Present(TMessageIcon::Error, u"Unknown exception.");
    }
}

} // namespace velmora
