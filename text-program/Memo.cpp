#include "Memo.h"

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
#include <array>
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

QTextCharFormat HeldFormat(char16_t Unit) {
    QTextCharFormat Format;
    Format.setProperty(HeldCodeUnit, static_cast<unsigned>(Unit));
    return Format;
}

// The block format property that marks a block as going on with the line before it.
constexpr int ContinuesLine = QTextFormat::UserProperty + 2;

bool Continues(const QTextBlock &Block) {
    return Block.blockFormat().boolProperty(ContinuesLine);
}

QTextBlockFormat ContinuingFormat() {
    QTextBlockFormat Format;
    Format.setProperty(ContinuesLine, true);
    return Format;
}

bool IsHighSurrogate(char16_t C) noexcept {
    return C >= 0xD800 && C <= 0xDBFF;
}
bool IsLowSurrogate(char16_t C) noexcept {
    return C >= 0xDC00 && C <= 0xDFFF;
}

// Turns a text, given in pieces, into the document's events: a code unit, a held unit, a line break
// or the end of a line piece (never inside a surrogate pair). Each event takes one document position.
template <class THandler> class TDocumentFormWriter {
public:
    explicit TDocumentFormWriter(THandler &Handler) noexcept : FHandler(Handler) {}

    void Put(std::u16string_view Piece) {
        while (!Piece.empty()) {
            const char16_t C = Piece.front();
            if (IsSpecial(C)) {
                Special(C);
                Piece.remove_prefix(1);
                continue;
            }
            if (FBlockLength >= TMemo::LinePiece && !(FAfterHigh && IsLowSurrogate(C))) {
                FHandler.PieceBreak();
                FBlockLength = 0;
            }
            // A run of ordinary code units, up to the end of the piece of the line (one more when it
            // completes a surrogate pair there).
            const std::size_t Room = FBlockLength < TMemo::LinePiece ? TMemo::LinePiece - FBlockLength : 1;
            const std::size_t Most = std::min(Room, Piece.size());
            std::size_t N = 1;
            while (N < Most && !IsSpecial(Piece[N]))
                ++N;
            FHandler.Units(Piece.data(), N);
            FBlockLength += N;
            FAfterHigh = IsHighSurrogate(Piece[N - 1]);
            FAfterCR = false;
            Piece.remove_prefix(N);
        }
    }

private:
    static bool IsSpecial(char16_t C) noexcept { return C == u'\r' || C == u'\n' || IsDocumentBreak(C); }

    void Special(char16_t C) {
        if (C == u'\n' && FAfterCR) {
            FAfterCR = false;
            return;
        }
        FAfterCR = C == u'\r';
        if (C == u'\r' || C == u'\n') {
            FHandler.LineBreak();
            FBlockLength = 0;
            FAfterHigh = false;
            return;
        }
        if (FBlockLength >= TMemo::LinePiece) {
            FHandler.PieceBreak();
            FBlockLength = 0;
        }
        FHandler.Held(C);
        ++FBlockLength;
        FAfterHigh = false;
    }

    THandler &FHandler;
    std::size_t FBlockLength = 0;
    bool FAfterCR = false;
    bool FAfterHigh = false;
};

struct TPositionCounter {
    std::size_t Count = 0;
    void Units(const char16_t *, std::size_t N) noexcept { Count += N; }
    void Held(char16_t) noexcept { ++Count; }
    void LineBreak() noexcept { ++Count; }
    void PieceBreak() noexcept { ++Count; }
};

// Fills an empty document through Cursor in blocks of a few thousand code units, so the text never
// exists a second time in the document's form.
class TDocumentFiller {
public:
    explicit TDocumentFiller(QTextCursor &Cursor) : FCursor(Cursor) {}

    void Units(const char16_t *Units, std::size_t N) {
        while (N > 0) {
            const std::size_t Take = std::min(N, FBuffer.size() - static_cast<std::size_t>(FCount));
            std::copy_n(Units, Take, FBuffer.data() + FCount);
            FCount += static_cast<qsizetype>(Take);
            FPosition += static_cast<int>(Take);
            Units += Take, N -= Take;
            if (FCount == static_cast<qsizetype>(FBuffer.size()))
                Flush();
        }
    }
    void Held(char16_t C) {
        FHeld.emplace_back(FPosition, C);
        Put(TMemo::Placeholder);
    }
    void LineBreak() {
        // A new block takes the format of the one it splits, so the first line after a continuing
        // piece is started with a plain format; the lines after it copy that.
        if (!FContinuing) {
            Put(u'\n');
            return;
        }
        Flush();
        FCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        ++FPosition;
        FContinuing = false;
    }
    void PieceBreak() {
        Flush();
        FCursor.insertBlock(ContinuingFormat(), QTextCharFormat());
        ++FPosition;
        FContinuing = true;
    }
    void Flush() {
        if (FCount == 0)
            return;
        FCursor.insertText(QString(reinterpret_cast<const QChar *>(FBuffer.data()), FCount),
                           QTextCharFormat());
        FCount = 0;
    }
    const std::vector<std::pair<int, char16_t>> &HeldUnits() const noexcept { return FHeld; }

private:
    void Put(char16_t C) {
        FBuffer[FCount++] = C;
        ++FPosition;
        if (FCount == static_cast<qsizetype>(FBuffer.size()))
            Flush();
    }

    QTextCursor &FCursor;
    std::array<char16_t, 16384> FBuffer;
    qsizetype FCount = 0;
    int FPosition = 0;
    bool FContinuing = false;
    std::vector<std::pair<int, char16_t>> FHeld;
};

// The whole text of a document, a fragment or a line break at a time: a fragment's text is copied
// from the document once, and no cursor is moved (a cursor lays out the block it lands in).
class TTextReader {
public:
    explicit TTextReader(const QTextDocument &Document) : FBlock(Document.begin()) {
        if (FBlock.isValid())
            FFragment = FBlock.begin();
    }

    // The next piece, false at the end.
    bool Next(UnicodeString &Piece) {
        while (FBlock.isValid()) {
            if (!FFragment.atEnd()) {
                const QTextFragment Fragment = FFragment.fragment();
                ++FFragment;
                const QString Text = Fragment.text();
                Piece.assign(reinterpret_cast<const char16_t *>(Text.utf16()),
                             static_cast<std::size_t>(Text.size()));
                const QVariant Held = Fragment.charFormat().property(HeldCodeUnit);
                if (Held.isValid())
                    std::replace(Piece.begin(), Piece.end(), TMemo::Placeholder,
                                 static_cast<char16_t>(Held.toUInt()));
                if (Piece.empty())
                    continue;
                return true;
            }
            const QTextBlock Next = FBlock.next();
            FBlock = Next;
            if (!Next.isValid())
                return false;
            FFragment = Next.begin();
            if (!Continues(Next)) {
                Piece = u"\r\n";
                return true;
            }
        }
        return false;
    }

private:
    QTextBlock FBlock;
    QTextBlock::iterator FFragment;
};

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
    // Every position is one code unit, except that a line break reads as two and the end of a
    // continued piece as none; the last position is the document's own end.
    std::size_t Pieces = 0;
    for (QTextBlock Block = Document.begin().next(); Block.isValid(); Block = Block.next())
        Pieces += Continues(Block);
    const std::size_t Breaks = static_cast<std::size_t>(Document.blockCount() - 1) - Pieces;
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
            const std::size_t Begin = Result.size();
            Result.append(reinterpret_cast<const char16_t *>(Part.utf16()),
                          static_cast<std::size_t>(Part.size()));
            const QVariant Held = Fragment.charFormat().property(HeldCodeUnit);
            if (!Held.isValid())
                continue;
            const auto Unit = static_cast<char16_t>(Held.toUInt());
            for (std::size_t I = Begin; I < Result.size(); ++I)
                if (Result[I] == Placeholder)
                    Result[I] = Unit;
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
    SetText(TTextSource{Value.size(), [&Value](const TPieceSink &Sink) { Sink(Value); }});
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
        Source.Pieces([&Writer](std::u16string_view Piece) { Writer.Put(Piece); });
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
    // Pasted or dropped text is stored by the rules of writing the whole text: line breaks of every
    // kind become lines, the units the document would break at are held, and nothing takes the format
    // at the caret (which may be a held unit's).
    const QString Text = Source->text();
    const TDocumentForm Form = ToDocumentForm(std::u16string_view(
        reinterpret_cast<const char16_t *>(Text.utf16()), static_cast<std::size_t>(Text.size())));
    QTextCursor Caret = textCursor();
    const int First = document()->findBlock(Caret.selectionStart()).blockNumber();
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
    EndContinuations(Caret, First, Caret.blockNumber());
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
