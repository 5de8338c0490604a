#pragma once
// A form in the familiar sense: a top-level window with a client area of a given size, whose
// controls are placed in pixels at that size and keep their distances to chosen edges on resize.

#include "platform/UnicodeString.h"
#include "platform/qt/MessageDisplay.h"

#include <QAbstractButton>
#include <QFont>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <initializer_list>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

namespace velmora {

// The edges of its parent's client area that a control keeps its distance to.
enum TAnchorKind : unsigned { akLeft = 1u, akTop = 2u, akRight = 4u, akBottom = 8u };
using TAnchors = unsigned;

class TForm : public QWidget {
    Q_OBJECT

public:
    // The window's caption, client size in pixels and font, which all its controls inherit.
    TForm(const char *Name, const UnicodeString &Caption, int ClientWidth, int ClientHeight,
          const QFont &Font);

protected:
    // Names the control, places it at Bounds (pixels at the form's initial client size) and keeps
    // its distances to the Anchors edges from now on. A button placed here is also clicked by Enter
    // (Return or the keypad's Enter) while it has the focus, as Space clicks it.
    void Place(QWidget &Control, const char *Name, QRect Bounds, TAnchors Anchors);

    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // A window that closes wipes its password boxes (TPasswordEdit).
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    struct TAnchoredControl {
        QWidget *Control;
        QRect Bounds;
        TAnchors Anchors;
    };

    void ApplyAnchors(QSize ClientSize);

    QSize FDesignClientSize;
    std::vector<TAnchoredControl> FControls;
    bool FCentred = false;
};

// Where a control lands in a client area of ClientSize when it was placed at Bounds in one of
// DesignSize. Edges not anchored on an axis keep the control's size and its centre's proportion.
QRect AnchoredBounds(QRect Bounds, TAnchors Anchors, QSize DesignSize, QSize ClientSize);

// Where a window frame of FrameSize goes in a screen's free area: centred, and on an axis where it is
// larger than the area, at the area's near edge, so that its top-left corner is never off screen.
QPoint PlacedOnScreen(QSize FrameSize, QRect Available);

// The first installed of Families, otherwise the system's sans-serif; CharHeight is the height of the
// characters in pixels, without the internal leading.
QFont FontByCharHeight(const QStringList &Families, int CharHeight);
QFont FontByCharHeight(const QString &Family, int CharHeight);

QFont BoldFont(QFont Font);

// Tab moves through Controls in this order.
void SetTabOrder(std::initializer_list<QWidget *> Controls);

// Single-line box that shows a placeholder for each character typed.
void MaskCharacters(QLineEdit &Edit);

void SetCaption(QWidget &Control, const UnicodeString &Caption);
// What assistive technology (a screen reader) announces for Control; nothing on screen changes.
void SetAccessibleText(QWidget &Control, const UnicodeString &Name,
                       const UnicodeString &Description = UnicodeString());
UnicodeString TextOf(const QLineEdit &Edit);
void SetText(QLineEdit &Edit, const UnicodeString &Text);

// Appends Line as the memo's last line and paints the memo at once: commands hold the only thread,
// so the log would otherwise stay stale until they end.
void AppendLine(QPlainTextEdit &Memo, const UnicodeString &Line);

// Calls (Receiver->*Handler)() on each click, showing whatever it throws.
template <class T> void ConnectClick(QAbstractButton &Button, T *Receiver, void (T::*Handler)()) {
    QObject::connect(&Button, &QAbstractButton::clicked, Receiver,
                     [Receiver, Handler] { RunGuarded([&] { (Receiver->*Handler)(); }); });
}

} // namespace velmora
