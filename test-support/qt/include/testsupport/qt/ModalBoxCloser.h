#pragma once
// Real message boxes in a test, with no one to close them: while a closer lives, every QMessageBox
// that shows is recorded and closed with its OK button from inside its own event loop. It reacts to
// the box's showing, so nothing waits on a clock, and a failure that shows more boxes than a test
// expects can't leave one open forever.

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <vector>

namespace velmora::testing {

struct TShownBox {
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QString Title;
    QString Text;
    int Buttons = 0;
    bool Modal = false;
};

class TModalBoxCloser final : private QObject {
public:
    TModalBoxCloser();
    ~TModalBoxCloser() override;
    TModalBoxCloser(const TModalBoxCloser &) = delete;
    TModalBoxCloser &operator=(const TModalBoxCloser &) = delete;

    // The boxes shown so far, in order.
    const std::vector<TShownBox> &Boxes() const noexcept { return FBoxes; }

private:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    std::vector<TShownBox> FBoxes;
};

} // namespace velmora::testing
