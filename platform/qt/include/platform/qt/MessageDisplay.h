#pragma once
// Message boxes and the default display of exceptions that escape an event handler. Everything that
// would be shown goes through one presenter, so tests can capture it instead of showing a modal box.

#include "platform/UnicodeString.h"

#include <exception>
#include <functional>

namespace velmora {

enum class TMessageIcon { None, Error };

// One modal box with a single OK button.
struct TMessageRequest {
    TMessageIcon Icon = TMessageIcon::None;
    UnicodeString Caption;
    UnicodeString Text;
};

using TMessagePresenter = std::function<void(const TMessageRequest &Request)>;

// Installs Presenter (empty restores the real message box) and returns the one it replaces.
TMessagePresenter SetMessagePresenter(TMessagePresenter Presenter);

class TScopedMessagePresenter {
public:
    explicit TScopedMessagePresenter(TMessagePresenter Presenter)
        : FPrevious(SetMessagePresenter(std::move(Presenter))) {}
    ~TScopedMessagePresenter() { SetMessagePresenter(std::move(FPrevious)); }
    TScopedMessagePresenter(const TScopedMessagePresenter &) = delete;
    TScopedMessagePresenter &operator=(const TScopedMessagePresenter &) = delete;

private:
    TMessagePresenter FPrevious;
};

// The program file's name without folder and without everything from its first full stop on, every
// character after the first in lower case: "/opt/x/VelmoraString" gives "Velmorastring".
UnicodeString ApplicationTitleFromPath(std::u16string_view ProgramPath);

// The running program's title, as above.
UnicodeString ApplicationTitle();

// An exception's message as the error box shows it: a full stop is added when the last character's
// code is above that of the full stop, so sentences that already end in one are left alone.
UnicodeString ExceptionDisplayText(std::u16string_view Message);

// A box with no icon, captioned with the application title.
void ShowMessage(const UnicodeString &Text);

// The error box for E, captioned with the application title.
void ShowException(const std::exception &E);

// Shows the exception being handled; call only inside a catch block.
void ShowCurrentException() noexcept;

// Runs Handler and shows whatever it throws, so no exception reaches Qt's event loop. This is the
// programs' one catch-all.
template <class F> void RunGuarded(F &&Handler) noexcept {
    try {
        Handler();
    } catch (...) {
        ShowCurrentException();
    }
}

} // namespace velmora
