#include "platform/qt/Forms.h"

#include "platform/qt/PasswordEdit.h"
#include "platform/qt/QtStrings.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace velmora {

TForm::TForm(const char *Name, const UnicodeString &Caption, int ClientWidth, int ClientHeight,
             const QFont &Font)
    : FDesignClientSize(ClientWidth, ClientHeight) {
    setObjectName(QString::fromLatin1(Name));
    setWindowTitle(ToQString(Caption));
    setFont(Font);
    resize(FDesignClientSize);
}

void TForm::Place(QWidget &Control, const char *Name, QRect Bounds, TAnchors Anchors) {
    Control.setObjectName(QString::fromLatin1(Name));
    FControls.push_back({&Control, Bounds, Anchors});
    Control.setGeometry(AnchoredBounds(Bounds, Anchors, FDesignClientSize, size()));
    // A key handler rather than autoDefault, which some styles draw as a default button's frame.
    if (qobject_cast<QAbstractButton *>(&Control))
        Control.installEventFilter(this);
}

bool TForm::eventFilter(QObject *Watched, QEvent *Event) {
    if (Event->type() == QEvent::KeyPress) {
        const auto *Key = static_cast<QKeyEvent *>(Event);
        const bool Enter = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
        // The keypad's Enter carries the keypad modifier; any other modifier makes it another key.
        const bool Plain = (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        auto *Button = qobject_cast<QAbstractButton *>(Watched);
        if (Enter && Plain && Button && Button->isEnabled()) {
            // Held down, Enter clicks once: a repeat would start the command again as soon as it ends.
            if (!Key->isAutoRepeat())
                Button->click();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TForm::ApplyAnchors(QSize ClientSize) {
    for (const TAnchoredControl &Item : FControls)
        Item.Control->setGeometry(AnchoredBounds(Item.Bounds, Item.Anchors, FDesignClientSize, ClientSize));
}

void TForm::resizeEvent(QResizeEvent *Event) {
    QWidget::resizeEvent(Event);
    ApplyAnchors(Event->size());
}

void TForm::closeEvent(QCloseEvent *Event) {
    QWidget::closeEvent(Event);
    // The password goes with the window, not only with the process.
    if (Event->isAccepted())
        for (TPasswordEdit *Box : findChildren<TPasswordEdit *>())
            Box->Wipe();
}

void TForm::showEvent(QShowEvent *Event) {
    QWidget::showEvent(Event);
    if (FCentred)
        return;
    FCentred = true;
    if (const QScreen *Screen = screen()) {
        // In the screen's device-independent pixels, so at any scale factor: a window larger than the
        // free area shrinks to it (its controls follow their anchors) and is placed at its corner.
        const QRect Available = Screen->availableGeometry();
        const QSize FrameExtra = frameGeometry().size() - size();
        const QSize Fitting = size().boundedTo(Available.size() - FrameExtra);
        if (Fitting != size())
            resize(Fitting);
        move(PlacedOnScreen(size() + FrameExtra, Available));
    }
}

QPoint PlacedOnScreen(QSize FrameSize, QRect Available) {
    const int Left = Available.left() + std::max(0, (Available.width() - FrameSize.width()) / 2);
    const int Top = Available.top() + std::max(0, (Available.height() - FrameSize.height()) / 2);
    return {Left, Top};
}

namespace {

// One axis: Start and Length at the design size DesignExtent, placed in ClientExtent.
std::pair<int, int> AnchorAxis(int Start, int Length, bool Near, bool Far, int DesignExtent,
                               int ClientExtent) {
    const int Delta = ClientExtent - DesignExtent;
    if (Near && Far)
        return {Start, std::max(0, Length + Delta)};
    if (Far)
        return {Start + Delta, Length};
    if (Near)
        return {Start, Length};
    // Neither edge: the centre keeps its proportion of the client area.
    if (DesignExtent <= 0)
        return {Start, Length};
    const long long Centre2 = 2LL * Start + Length; // twice the centre, to stay in integers
    const long long Moved2 = Centre2 * ClientExtent / DesignExtent;
    return {static_cast<int>((Moved2 - Length) / 2), Length};
}

} // namespace

QRect AnchoredBounds(QRect Bounds, TAnchors Anchors, QSize DesignSize, QSize ClientSize) {
    const auto [Left, Width] = AnchorAxis(Bounds.left(), Bounds.width(), (Anchors & akLeft) != 0,
                                          (Anchors & akRight) != 0, DesignSize.width(), ClientSize.width());
    const auto [Top, Height] =
        AnchorAxis(Bounds.top(), Bounds.height(), (Anchors & akTop) != 0, (Anchors & akBottom) != 0,
                   DesignSize.height(), ClientSize.height());
    return QRect(Left, Top, Width, Height);
}

QFont FontByCharHeight(const QStringList &Families, int CharHeight) {
    QFont Font;
    const QStringList Installed = QFontDatabase::families();
    const auto Found = std::find_if(Families.begin(), Families.end(), [&](const QString &Family) {
        return Installed.contains(Family, Qt::CaseInsensitive);
    });
    if (Found != Families.end()) {
        Font.setFamily(*Found);
    } else {
        Font.setFamily(QStringLiteral("Sans Serif"));
        Font.setStyleHint(QFont::SansSerif);
    }
    // Qt's pixel size is the em height, which is the character height without internal leading.
    Font.setPixelSize(CharHeight);
    return Font;
}

QFont FontByCharHeight(const QString &Family, int CharHeight) {
    return FontByCharHeight(QStringList{Family}, CharHeight);
}

QFont BoldFont(QFont Font) {
    Font.setBold(true);
    return Font;
}

void SetTabOrder(std::initializer_list<QWidget *> Controls) {
    QWidget *Previous = nullptr;
    for (QWidget *Control : Controls) {
        if (Previous)
            QWidget::setTabOrder(Previous, Control);
        Previous = Control;
    }
}

void MaskCharacters(QLineEdit &Edit) {
    Edit.setEchoMode(QLineEdit::Password);
}

void SetCaption(QWidget &Control, const UnicodeString &Caption) {
    const QString Text = ToQString(Caption);
    if (auto *Button = qobject_cast<QAbstractButton *>(&Control))
        Button->setText(Text);
    else if (auto *Label = qobject_cast<QLabel *>(&Control))
        Label->setText(Text);
    else
        Control.setWindowTitle(Text);
}

void SetAccessibleText(QWidget &Control, const UnicodeString &Name, const UnicodeString &Description) {
    Control.setAccessibleName(ToQString(Name));
    Control.setAccessibleDescription(ToQString(Description));
}

UnicodeString TextOf(const QLineEdit &Edit) {
    return ToUnicodeString(Edit.text());
}

void SetText(QLineEdit &Edit, const UnicodeString &Text) {
    Edit.setText(ToQString(Text));
}

void AppendLine(QPlainTextEdit &Memo, const UnicodeString &Line) {
    Memo.appendPlainText(ToQString(Line));
    // repaint() paints now, without dispatching pending events: no other event may run mid-command.
    Memo.viewport()->repaint();
}

} // namespace velmora
