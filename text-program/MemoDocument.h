#pragma once
// The text boxes' document form: how a box's whole text is kept in a Qt document and read back.
// A written text is kept in blocks of a few thousand code units, its line breaks inside them as
// line separators (a block costs Qt over a hundred bytes, a separator two); a line longer than a piece
// goes on in blocks marked as continuing it; a line break typed is a block break. The code
// units a document would always break at, and the line separator itself, are held by placeholders
// whose format remembers them.

#include "Memo.h"

#include <QString>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::memo {

// The format property that marks a placeholder and holds the code unit it stands for.
constexpr int HeldCodeUnit = QTextFormat::UserProperty + 1;

// How a written line break is kept inside a block: Qt lays it out as a new line.
constexpr char16_t LineSeparator = u'\u2028';

// Code units that a Qt document would always take as block breaks, never as characters, and the
// line separator, which the box reads as a line break.
inline bool IsHeldUnit(char16_t C) noexcept {
    return C == u'\u2029' || C == u'\uFDD0' || C == u'\uFDD1' || C == LineSeparator;
}

// Appends the document's raw text Raw as the box's whole text reads it: a line separator as CR LF,
// and, in a fragment that holds Held, each placeholder as Held.
inline void AppendRead(UnicodeString &Out, std::u16string_view Raw, const QVariant &Held) {
    const char16_t Unit = Held.isValid() ? static_cast<char16_t>(Held.toUInt()) : u'\0';
    std::size_t Done = 0;
    for (std::size_t I = 0; I < Raw.size(); ++I) {
        const char16_t C = Raw[I];
        if (C == LineSeparator) {
            Out.append(Raw.substr(Done, I - Done));
            Out += u"\r\n";
            Done = I + 1;
        } else if (C == TMemo::Placeholder && Held.isValid()) {
            Out.append(Raw.substr(Done, I - Done));
            Out += Unit;
            Done = I + 1;
        }
    }
    Out.append(Raw.substr(Done));
}

inline QTextCharFormat HeldFormat(char16_t Unit) {
    QTextCharFormat Format;
    Format.setProperty(HeldCodeUnit, static_cast<unsigned>(Unit));
    return Format;
}

// The block format property that marks a block as going on with the line before it.
constexpr int ContinuesLine = QTextFormat::UserProperty + 2;

inline bool Continues(const QTextBlock &Block) {
    return Block.blockFormat().boolProperty(ContinuesLine);
}

inline QTextBlockFormat ContinuingFormat() {
    QTextBlockFormat Format;
    Format.setProperty(ContinuesLine, true);
    return Format;
}

inline bool IsHighSurrogate(char16_t C) noexcept {
    return C >= 0xD800 && C <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t C) noexcept {
    return C >= 0xDC00 && C <= 0xDFFF;
}

// Turns a text, given in pieces, into the document's events: a code unit, a held unit, a line break
// inside the block, a line break as a block break (once the block has reached LinesBlock) or the end
// of a line piece (never inside a surrogate pair). Each event takes one document position.
// BlockLength is the length of the block before the first event: where a paste begins in it.
template <class THandler> class TDocumentFormWriter {
public:
    explicit TDocumentFormWriter(THandler &Handler, std::size_t BlockLength = 0) noexcept
        : FHandler(Handler), FBlockLength(BlockLength) {}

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
    static bool IsSpecial(char16_t C) noexcept { return C == u'\r' || C == u'\n' || IsHeldUnit(C); }

    void Special(char16_t C) {
        if (C == u'\n' && FAfterCR) {
            FAfterCR = false;
            return;
        }
        FAfterCR = C == u'\r';
        if (C == u'\r' || C == u'\n') {
            if (FBlockLength >= TMemo::LinesBlock) {
                FHandler.BlockBreak();
                FBlockLength = 0;
            } else {
                FHandler.LineBreak();
                ++FBlockLength;
            }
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
    void BlockBreak() noexcept { ++Count; }
    void PieceBreak() noexcept { ++Count; }
};

// Fills a document through Cursor, from its position on, in blocks of a few thousand code units, so
// the text never exists a second time in the document's form.
class TDocumentFiller {
public:
    explicit TDocumentFiller(QTextCursor &Cursor) : FCursor(Cursor), FPosition(Cursor.position()) {}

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
    void LineBreak() { Put(LineSeparator); }
    // The formats are given: a new block would otherwise take the format of the one it splits.
    void BlockBreak() {
        Flush();
        FCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        ++FPosition;
    }
    void PieceBreak() {
        Flush();
        FCursor.insertBlock(ContinuingFormat(), QTextCharFormat());
        ++FPosition;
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
    int FPosition;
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
                Piece.clear();
                AppendRead(Piece,
                           std::u16string_view(reinterpret_cast<const char16_t *>(Text.utf16()),
                                               static_cast<std::size_t>(Text.size())),
                           Fragment.charFormat().property(HeldCodeUnit));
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

} // namespace velmora::memo
