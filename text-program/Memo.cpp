#include "Memo.h"

#include "platform/Exceptions.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextOption>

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
    const QTextDocument &Document = *document();
    UnicodeString Result;
    Result.reserve(static_cast<std::size_t>(Document.characterCount()) +
                   static_cast<std::size_t>(Document.blockCount()));
    for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next()) {
        if (Block.position() > 0)
            Result += u"\r\n";
        // Fragment by fragment, from the raw text: toPlainText() would turn no-break spaces and line
        // separators into other characters.
        for (QTextBlock::iterator It = Block.begin(); !It.atEnd(); ++It) {
            const QTextFragment Fragment = It.fragment();
            const QString Part = Fragment.text();
            const std::size_t Start = Result.size();
            Result.append(reinterpret_cast<const char16_t *>(Part.utf16()),
                          static_cast<std::size_t>(Part.size()));
            const QVariant Held = Fragment.charFormat().property(HeldCodeUnit);
            if (!Held.isValid())
                continue;
            const auto Unit = static_cast<char16_t>(Held.toUInt());
            for (std::size_t I = Start; I < Result.size(); ++I)
                if (Result[I] == Placeholder)
                    Result[I] = Unit;
        }
    }
    return Result;
}

void TMemo::SetText(const UnicodeString &Value) {
    if (Value == Text())
        return;
    if (Value.size() > FCapacity && DocumentLength(Value) > FCapacity)
        throw EInvalidOperation(std::string_view("Text exceeds memo capacity"));

    // The document's own form: one '\n' per line break, a placeholder for each code unit it would
    // otherwise break at. A position in Content is the same position in the document.
    QString Content(static_cast<qsizetype>(Value.size()), Qt::Uninitialized);
    auto *Out = reinterpret_cast<char16_t *>(Content.data());
    qsizetype Length = 0;
    std::vector<std::pair<int, char16_t>> Held;
    for (std::size_t I = 0; I < Value.size(); ++I) {
        const char16_t C = Value[I];
        if (C == u'\r' || C == u'\n') {
            if (C == u'\r' && I + 1 < Value.size() && Value[I + 1] == u'\n')
                ++I;
            Out[Length++] = u'\n';
        } else if (IsDocumentBreak(C)) {
            Held.emplace_back(static_cast<int>(Length), C);
            Out[Length++] = Placeholder;
        } else {
            Out[Length++] = C;
        }
    }
    Content.truncate(Length);

    // setPlainText() gives the new text the format at the caret, which may be a placeholder's.
    QTextCursor Caret = textCursor();
    Caret.clearSelection();
    Caret.setCharFormat(QTextCharFormat());
    setTextCursor(Caret);
    setPlainText(Content);
    if (Held.empty())
        return;

    // Part of the new content, not an edit to undo; setPlainText() has just emptied the undo stack.
    QTextDocument &Document = *document();
    const bool UndoRedo = Document.isUndoRedoEnabled();
    Document.setUndoRedoEnabled(false);
    QTextCursor Cursor(&Document);
    for (const auto &[Position, Unit] : Held) {
        Cursor.setPosition(Position);
        Cursor.setPosition(Position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat Format;
        Format.setProperty(HeldCodeUnit, static_cast<unsigned>(Unit));
        Cursor.setCharFormat(Format);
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

void TMemo::insertFromMimeData(const QMimeData *Source) {
    // Pasted or dropped text takes the format at the caret too; the same guard as for typing.
    if (Source && Source->hasText() && Source->text().contains(QChar(Placeholder))) {
        InsertUnheld(Source->text());
        return;
    }
    QPlainTextEdit::insertFromMimeData(Source);
}

void TMemo::InsertUnheld(const QString &Text) {
    QTextCursor Caret = textCursor();
    Caret.insertText(Text, QTextCharFormat());
    setTextCursor(Caret);
    ensureCursorVisible();
}
