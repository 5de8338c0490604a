#pragma once
// A multi-line text box whose whole text is exactly what was put in it.
//
// Qt's document keeps lines as blocks: reading joins the blocks with CR LF, and writing turns every
// CR LF, lone CR and lone LF into one block break. Three code units would become block breaks too
// (the paragraph separator U+2029 and the frame marks U+FDD0, U+FDD1); the box holds each of them as
// a visible placeholder whose format remembers the code unit, so they read back as they were written.
// Everything else, unpaired surrogates and U+0000 included, is stored and read as it is.

#include "platform/UnicodeString.h"

#include <QPlainTextEdit>

#include <climits>
#include <cstddef>

class QKeyEvent;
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
    void InsertUnheld(const QString &Text);

    std::size_t FCapacity = INT_MAX - 1;
};
