#include "Memo.h"
#include "MemoDocument.h"

#include "platform/Exceptions.h"
#include "platform/qt/QtStrings.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBlockFormat>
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
using namespace velmora::memo;

TMemo::TMemo(QWidget *Parent) : QPlainTextEdit(Parent) {
    // Long lines wrap at the box's width, inside a word when they must; wrapping is display only.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves to the next control; Enter makes a new line.
    setTabChangesFocus(true);
    // Counted again when asked after any change.
    connect(document(), &QTextDocument::contentsChange, this, [this] { FSeparatorsKnown = false; });
}

std::size_t TMemo::LineSeparators() const {
    if (!FSeparatorsKnown) {
        std::size_t Count = 0;
        for (QTextBlock Block = document()->begin(); Block.isValid(); Block = Block.next()) {
            const QString Text = Block.text();
            Count += static_cast<std::size_t>(std::count(Text.begin(), Text.end(), QChar(LineSeparator)));
        }
        FSeparators = Count;
        FSeparatorsKnown = true;
    }
    return FSeparators;
}

UnicodeString TMemo::Text() const {
    UnicodeString Result;
    Result.reserve(TextLength());
    ReadText([&Result](std::u16string_view Piece) { Result += Piece; });
    return Result;
}

void TMemo::ReadText(const TPieceSink &Sink) const {
    TTextReader Reader(*document());
    for (UnicodeString Piece; Reader.Next(Piece);)
        Sink(Piece);
}

std::size_t TMemo::TextLength() const {
    const QTextDocument &Document = *document();
    // Every position is one code unit, except that a line break (a block break or a line separator)
    // reads as two and the end of a continued piece as none; the last position is the document's own
    // end.
    std::size_t Pieces = 0;
    for (QTextBlock Block = Document.begin().next(); Block.isValid(); Block = Block.next())
        Pieces += Continues(Block);
    const std::size_t Breaks =
        static_cast<std::size_t>(Document.blockCount() - 1) - Pieces + LineSeparators();
    return static_cast<std::size_t>(Document.characterCount() - 1) + Breaks - Pieces;
}

UnicodeString TMemo::TextBetween(int Start, int End) const {
    const QTextDocument &Document = *document();
    UnicodeString Result;
    if (End <= Start)
        return Result;
    const QTextBlock First = Document.findBlock(Start);
    const QTextBlock Last = Document.findBlock(End);
    Result.reserve(static_cast<std::size_t>(End - Start) +
                   static_cast<std::size_t>(std::max(0, Last.blockNumber() - First.blockNumber()) + 1));
    for (QTextBlock Block = First; Block.isValid() && Block.position() < End; Block = Block.next()) {
        // Fragment by fragment, from the raw text: toPlainText() would turn no-break spaces and line
        // separators into other characters.
        for (QTextBlock::iterator It = Block.begin(); !It.atEnd(); ++It) {
            const QTextFragment Fragment = It.fragment();
            const int From = std::max(Start, Fragment.position());
            const int To = std::min(End, Fragment.position() + Fragment.length());
            if (From >= To)
                continue;
            const QString Part = Fragment.text().mid(From - Fragment.position(), To - From);
            AppendRead(Result,
                       std::u16string_view(reinterpret_cast<const char16_t *>(Part.utf16()),
                                           static_cast<std::size_t>(Part.size())),
                       Fragment.charFormat().property(HeldCodeUnit));
        }
        // The break after a line, which the document keeps at the line's last position; the end of
        // a piece that the next block continues reads as nothing.
        const int Break = Block.position() + Block.length() - 1;
        const QTextBlock Next = Block.next();
        if (Next.isValid() && Break >= Start && Break < End && !Continues(Next))
            Result += u"\r\n";
    }
    return Result;
}

bool TMemo::HasText(const TTextSource &Source) const {
    if (TextLength() != Source.Length)
        return false;
    // Side by side, one fragment of the box's text at a time.
    TTextReader Reader(*document());
    UnicodeString Own;
    std::size_t Used = 0;
    bool Equal = true;
    Source.Pieces([&](std::u16string_view Piece) {
        while (Equal && !Piece.empty()) {
            if (Used == Own.size()) {
                Used = 0;
                if (!Reader.Next(Own)) {
                    Equal = false;
                    return;
                }
                continue;
            }
            const std::size_t N = std::min(Piece.size(), Own.size() - Used);
            Equal = Piece.substr(0, N) == std::u16string_view(Own).substr(Used, N);
            Piece.remove_prefix(N);
            Used += N;
        }
    });
    return Equal;
}

void TMemo::SetText(const UnicodeString &Value) {
    SetText(TTextSource{Value.size(), [&Value](const TPieceSink &Sink) { Sink(Value); }, {}});
}

void TMemo::SetText(const TTextSource &Source) {
    if (HasText(Source))
        return;
    // A text takes at most one position per code unit and one per piece of a line; counted only when
    // that bound is beyond the capacity.
    if (Source.Length + Source.Length / LinePiece + 1 > FCapacity) {
        TPositionCounter Counter;
        TDocumentFormWriter<TPositionCounter> Writer(Counter);
        Source.Pieces([&Writer](std::u16string_view Piece) { Writer.Put(Piece); });
        if (Counter.Count > FCapacity)
            throw EInvalidOperation(std::string_view("Text exceeds memo capacity"));
    }

    // setPlainText() gives the new text the format at the caret, which may be a placeholder's.
    QTextCursor Caret = textCursor();
    Caret.clearSelection();
    Caret.setCharFormat(QTextCharFormat());
    setTextCursor(Caret);
    // Emptied the editor's way (undo stack, scrolling and caret start over), then filled in blocks as
    // new content, not as an edit to undo, with one change notice at the end.
    setPlainText(QString());
    QTextDocument &Document = *document();
    const bool UndoRedo = Document.isUndoRedoEnabled();
    Document.setUndoRedoEnabled(false);
    struct TRestoreUndo {
        QTextDocument &Document;
        bool Enabled;
        ~TRestoreUndo() { Document.setUndoRedoEnabled(Enabled); }
    } RestoreUndo{Document, UndoRedo};

    QTextCursor Cursor(&Document);
    TDocumentFiller Filler(Cursor);
    Cursor.beginEditBlock();
    {
        TDocumentFormWriter<TDocumentFiller> Writer(Filler);
        std::size_t Taken = 0;
        Source.Pieces([&](std::u16string_view Piece) {
            Writer.Put(Piece);
            Taken += Piece.size();
            if (Source.Taken)
                Source.Taken(Taken);
        });
        Filler.Flush();
    }
    Cursor.endEditBlock();
    for (const auto &[Position, Unit] : Filler.HeldUnits()) {
        Cursor.setPosition(Position);
        Cursor.setPosition(Position + 1, QTextCursor::KeepAnchor);
        Cursor.setCharFormat(HeldFormat(Unit));
    }
    Document.setModified(false);
    moveCursor(QTextCursor::Start);
}

void TMemo::EndContinuations(QTextCursor &Cursor, int First, int Last) {
    QTextDocument &Document = *Cursor.document();
    for (QTextBlock Block = Document.findBlockByNumber(First + 1);
         Block.isValid() && Block.blockNumber() <= Last; Block = Block.next()) {
        if (!Continues(Block))
            continue;
        QTextBlockFormat Format = Block.blockFormat();
        Format.clearProperty(ContinuesLine);
        QTextCursor(Block).setBlockFormat(Format);
    }
}

void TMemo::keyPressEvent(QKeyEvent *Event) {
    const bool NewLine = Event->matches(QKeySequence::InsertParagraphSeparator) ||
                         Event->matches(QKeySequence::InsertLineSeparator);
    if (NewLine && !isReadOnly()) {
        // A typed line break ends the line, so the block it starts continues nothing, in the same
        // step of the undo stack.
        const int First = document()->findBlock(textCursor().selectionStart()).blockNumber();
        KeyPress(Event);
        QTextCursor Caret = textCursor();
        bool Any = false;
        for (QTextBlock Block = document()->findBlockByNumber(First + 1);
             Block.isValid() && Block.blockNumber() <= Caret.blockNumber(); Block = Block.next())
            Any = Any || Continues(Block);
        if (Any) {
            Caret.joinPreviousEditBlock();
            EndContinuations(Caret, First, Caret.blockNumber());
            Caret.endEditBlock();
        }
        return;
    }
    // The end of a piece is no character: Backspace right after it and Delete right before it act on
    // the code unit beyond it, as they would inside one block.
    QTextCursor Caret = textCursor();
    if (!isReadOnly() && !Caret.hasSelection()) {
        const bool Backspace =
            Event->key() == Qt::Key_Backspace && (Event->modifiers() & ~Qt::ShiftModifier) == 0;
        if (Backspace && Caret.atBlockStart() && Continues(Caret.block())) {
            Caret.movePosition(QTextCursor::PreviousCharacter);
            setTextCursor(Caret);
        } else if (Event->matches(QKeySequence::Delete) && Caret.atBlockEnd() &&
                   Continues(Caret.block().next())) {
            Caret.movePosition(QTextCursor::NextCharacter);
            setTextCursor(Caret);
        }
    }
    KeyPress(Event);
}

void TMemo::KeyPress(QKeyEvent *Event) {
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
    // Pasted or dropped text is stored as writing the whole text stores it, from the caret's place in
    // its block on: line breaks of every kind become lines, kept in blocks of a few thousand code units
    // (a block costs Qt over a hundred bytes, and each laid out one a few hundred more), a long line in
    // pieces, the units the document would break at held, and nothing takes the format at the caret
    // (which may be a held unit's). The blocks it makes begin lines or continue them as written.
    const QString Text = Source->text();
    QTextCursor Caret = textCursor();
    Caret.beginEditBlock();
    Caret.removeSelectedText();
    TDocumentFiller Filler(Caret);
    {
        TDocumentFormWriter<TDocumentFiller> Writer(Filler,
                                                    static_cast<std::size_t>(Caret.positionInBlock()));
        Writer.Put(std::u16string_view(reinterpret_cast<const char16_t *>(Text.utf16()),
                                       static_cast<std::size_t>(Text.size())));
        Filler.Flush();
    }
    const int End = Caret.position();
    for (const auto &[Position, Unit] : Filler.HeldUnits()) {
        Caret.setPosition(Position);
        Caret.setPosition(Position + 1, QTextCursor::KeepAnchor);
        Caret.setCharFormat(HeldFormat(Unit));
    }
    Caret.setPosition(End);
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
