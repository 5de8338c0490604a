#include "Memo.h"

#include "platform/Exceptions.h"
#include "platform/qt/QtStrings.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextOption>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

// The format property that marks a placeholder and holds the code unit it stands for.
constexpr int HeldCodeUnit = QTextFormat::UserProperty + 1;

// Code units that a Qt document would always take as block breaks, never as characters.
bool IsDocumentBreak(char16_t C) noexcept {
    return C == u'\u2029' || C == u'\uFDD0' || C == u'\uFDD1';
}

// Positions Value takes in a document: every CR LF, lone CR and lone LF is one block break.
std::size_t DocumentLength(std::u16string_view Value) noexcept {
    std::size_t Length = Value.size();
    for (std::size_t I = 1; I < Value.size(); ++I)
        if (Value[I] == u'\n' && Value[I - 1] == u'\r')
            --Length;
    return Length;
}

QTextCharFormat HeldFormat(char16_t Unit) {
    QTextCharFormat Format;
    Format.setProperty(HeldCodeUnit, static_cast<unsigned>(Unit));
    return Format;
}

// A text in the document's own form: one '\n' per line break, a placeholder for each code unit the
// document would otherwise break at. A position in Content is the same position in the document.
struct TDocumentForm {
    QString Content;
    std::vector<std::pair<int, char16_t>> Held; // position of each placeholder, and its code unit
};

TDocumentForm ToDocumentForm(std::u16string_view Value) {
    TDocumentForm Form;
    Form.Content = QString(static_cast<qsizetype>(Value.size()), Qt::Uninitialized);
    auto *Out = reinterpret_cast<char16_t *>(Form.Content.data());
    qsizetype Length = 0;
    for (std::size_t I = 0; I < Value.size(); ++I) {
        const char16_t C = Value[I];
        if (C == u'\r' || C == u'\n') {
            if (C == u'\r' && I + 1 < Value.size() && Value[I + 1] == u'\n')
                ++I;
            Out[Length++] = u'\n';
        } else if (IsDocumentBreak(C)) {
            Form.Held.emplace_back(static_cast<int>(Length), C);
            Out[Length++] = TMemo::Placeholder;
        } else {
            Out[Length++] = C;
        }
    }
    Form.Content.truncate(Length);
    return Form;
}

} // namespace

TMemo::TMemo(QWidget *Parent) : QPlainTextEdit(Parent) {
    // Long lines wrap at the box's width, inside a word when they must; wrapping is display only.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves to the next control; Enter makes a new line.
    setTabChangesFocus(true);
}

UnicodeString TMemo::Text() const {
    return TextBetween(0, document()->characterCount());
}

UnicodeString TMemo::TextBetween(int Start, int End) const {
    const QTextDocument &Document = *document();
    UnicodeString Result;
    if (End <= Start)
        return Result;
    Result.reserve(static_cast<std::size_t>(End - Start) + static_cast<std::size_t>(Document.blockCount()));
    for (QTextBlock Block = Document.findBlock(Start); Block.isValid() && Block.position() < End;
         Block = Block.next()) {
        // Fragment by fragment, from the raw text: toPlainText() would turn no-break spaces and line
        // separators into other characters.
        for (QTextBlock::iterator It = Block.begin(); !It.atEnd(); ++It) {
            const QTextFragment Fragment = It.fragment();
            const int From = std::max(Start, Fragment.position());
            const int To = std::min(End, Fragment.position() + Fragment.length());
            if (From >= To)
                continue;
            const QString Part = Fragment.text().mid(From - Fragment.position(), To - From);
            const std::size_t First = Result.size();
            Result.append(reinterpret_cast<const char16_t *>(Part.utf16()),
                          static_cast<std::size_t>(Part.size()));
            const QVariant Held = Fragment.charFormat().property(HeldCodeUnit);
            if (!Held.isValid())
                continue;
            const auto Unit = static_cast<char16_t>(Held.toUInt());
            for (std::size_t I = First; I < Result.size(); ++I)
                if (Result[I] == Placeholder)
                    Result[I] = Unit;
        }
        // The break after a line, which the document keeps at the line's last position.
        const int Break = Block.position() + Block.length() - 1;
        if (Block.next().isValid() && Break >= Start && Break < End)
            Result += u"\r\n";
    }
    return Result;
}

void TMemo::SetText(const UnicodeString &Value) {
    if (Value == Text())
        return;
    if (Value.size() > FCapacity && DocumentLength(Value) > FCapacity)
        throw EInvalidOperation(std::string_view("Text exceeds memo capacity"));

    const TDocumentForm Form = ToDocumentForm(Value);
    // setPlainText() gives the new text the format at the caret, which may be a placeholder's.
    QTextCursor Caret = textCursor();
    Caret.clearSelection();
    Caret.setCharFormat(QTextCharFormat());
    setTextCursor(Caret);
    setPlainText(Form.Content);
    if (Form.Held.empty())
        return;

    // Part of the new content, not an edit to undo; setPlainText() has just emptied the undo stack.
    QTextDocument &Document = *document();
    const bool UndoRedo = Document.isUndoRedoEnabled();
    Document.setUndoRedoEnabled(false);
    QTextCursor Cursor(&Document);
    for (const auto &[Position, Unit] : Form.Held) {
        Cursor.setPosition(Position);
        Cursor.setPosition(Position + 1, QTextCursor::KeepAnchor);
        Cursor.setCharFormat(HeldFormat(Unit));
    }
    Document.setUndoRedoEnabled(UndoRedo);
    Document.setModified(false);
}

void TMemo::keyPressEvent(QKeyEvent *Event) {
    // Shift+Enter would insert a soft line break (U+2028), which shows as a new line but reads back as
    // a character; every Enter makes a real new line, as in the usual memo.
    if (Event->matches(QKeySequence::InsertLineSeparator)) {
        QKeyEvent Enter(Event->type(), Event->key(), Event->modifiers() & ~Qt::ShiftModifier, Event->text(),
                        Event->isAutoRepeat(), static_cast<quint16>(Event->count()));
        QPlainTextEdit::keyPressEvent(&Enter);
        Event->setAccepted(Enter.isAccepted());
        return;
    }
    // A typed placeholder character is itself, even right beside a held one whose format it would take.
    const QString Typed = Event->text();
    if (!isReadOnly() && Typed.contains(QChar(Placeholder)) && Typed.front().isPrint() &&
        (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
        InsertUnheld(Typed);
        Event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

QMimeData *TMemo::createMimeDataFromSelection() const {
    // The selection's code units as the box's whole text would read them: the held units themselves,
    // CR LF between lines. The caller owns what is returned.
    const QTextCursor Caret = textCursor();
    auto Data = std::make_unique<QMimeData>();
    Data->setText(ToQString(TextBetween(Caret.selectionStart(), Caret.selectionEnd())));
    return Data.release();
}

void TMemo::insertFromMimeData(const QMimeData *Source) {
    if (!Source || !Source->hasText()) {
        QPlainTextEdit::insertFromMimeData(Source);
        return;
    }
    // Pasted or dropped text is stored by the rules of writing the whole text: line breaks of every
    // kind become lines, the units the document would break at are held, and nothing takes the format
    // at the caret (which may be a held unit's).
    const QString Text = Source->text();
    const TDocumentForm Form = ToDocumentForm(std::u16string_view(
        reinterpret_cast<const char16_t *>(Text.utf16()), static_cast<std::size_t>(Text.size())));
    QTextCursor Caret = textCursor();
    Caret.beginEditBlock();
    Caret.removeSelectedText();
    int Done = 0;
    for (const auto &[Position, Unit] : Form.Held) {
        if (Position > Done)
            Caret.insertText(Form.Content.mid(Done, Position - Done), QTextCharFormat());
        Caret.insertText(QString(QChar(Placeholder)), HeldFormat(Unit));
        Done = Position + 1;
    }
    if (Done < Form.Content.size())
        Caret.insertText(Form.Content.mid(Done), QTextCharFormat());
    Caret.endEditBlock();
    setTextCursor(Caret);
    ensureCursorVisible();
}

void TMemo::InsertUnheld(const QString &Text) {
    QTextCursor Caret = textCursor();
    Caret.insertText(Text, QTextCharFormat());
    setTextCursor(Caret);
    ensureCursorVisible();
}
