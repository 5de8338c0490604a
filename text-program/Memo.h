#pragma once
// A multi-line text box whose whole text is exactly what was put in it.
//
// Qt's document keeps text in blocks, and a block costs it over a hundred bytes besides its text,
// so writing keeps a text in blocks of a few thousand code units and turns every CR LF, lone CR and
// lone LF into one line separator (U+2028, which Qt shows as a new line), or into a block break
// once the block has reached LinesBlock. A line break typed is a block break; a pasted text is kept
// as a written one, from the caret's place in its block on. Reading gives CR LF for both. Four code
// units cannot be kept as themselves (the paragraph separator U+2029 and the frame marks U+FDD0,
// U+FDD1 would become block breaks, and U+2028 would read as a line break); the box holds each of
// them as a visible placeholder whose format remembers the code unit, so they read back as they
// were written. Everything else, unpaired surrogates and U+0000 included, is stored and read as it
// is.
//
// Qt lays out a line that shows in full, at several hundred nanoseconds and tens of bytes a
// character, so a line of millions of characters would freeze the window. Writing therefore keeps
// lines in the document to LinePiece code units: a longer line goes on in the next block, which is
// marked as continuing it. Reading joins such blocks with nothing between them; the only trace on
// screen is that the last wrapped row of each piece may end short.

#include "platform/UnicodeString.h"

#include <QPlainTextEdit>

#include <climits>
#include <cstddef>
#include <functional>
#include <string_view>

class QKeyEvent;
class QTextCursor;
class QMimeData;

class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget *Parent);

    // Every character the box holds, CR LF between lines; no line break after the last line.
    velmora::UnicodeString Text() const;
    // The same for the document positions Start up to End: what copying that selection gives.
    velmora::UnicodeString TextBetween(int Start, int End) const;

    // Replaces the whole content. A text equal to the box's own changes nothing (caret, selection and
    // undo stay). A text that needs more than Capacity() positions raises EInvalidOperation and leaves
    // the box as it was.
    void SetText(const velmora::UnicodeString &Value);

    // A text handed over in pieces, so that a large one need not exist whole beside the box's copy.
    // Pieces gives the Length code units in order to its sink, and may be asked more than once.
    using TPieceSink = std::function<void(std::u16string_view Piece)>;
    struct TTextSource {
        std::size_t Length = 0;
        std::function<void(const TPieceSink &Sink)> Pieces;
        // Told, while the box fills itself from the pieces (and at no other time), how many code
        // units it has taken so far, so that the source can let go of what they came from. May be empty.
        std::function<void(std::size_t Units)> Taken;
    };
    // SetText for a text in pieces, by the same rules.
    void SetText(const TTextSource &Source);
    // The whole text, as Text() gives it, in pieces (a piece is at most one line of the document).
    void ReadText(const TPieceSink &Sink) const;
    // Text().size(), without reading the text.
    std::size_t TextLength() const;
    // Whether Text() would equal the text of Source: the same code units, the same length.
    bool HasText(const TTextSource &Source) const;

    // The longest block a written text makes (see above).
    static constexpr std::size_t LinePiece = 32768;
    // From this length of a block on, a written line break is a block break: blocks that cost Qt
    // nothing to speak of, and small enough that typing in one lays out little.
    static constexpr std::size_t LinesBlock = 4096;

    // Positions the box can hold, a line break counting as one. Qt's documents count positions in int.
    std::size_t Capacity() const noexcept { return FCapacity; }
    void SetCapacity(std::size_t Value) noexcept { FCapacity = Value; }

    // What the box shows for a code unit it holds but cannot show.
    static constexpr char16_t Placeholder = u'\uFFFD';

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    // Copying, cutting and dragging out give the selection's code units exactly; pasting and dropping
    // in store a text as writing it whole would.
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *Source) override;

private:
    void KeyPress(QKeyEvent *Event);
    void InsertUnheld(const QString &Text);
    // Blocks after First up to Last begin after a line break typed or pasted, so continue nothing.
    static void EndContinuations(QTextCursor &Cursor, int First, int Last);
    // The line separators in the document, each a line break.
    std::size_t LineSeparators() const;

    std::size_t FCapacity = INT_MAX - 1;
    mutable std::size_t FSeparators = 0;
    mutable bool FSeparatorsKnown = false;
};
