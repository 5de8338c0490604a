// The whole-text rules of the text boxes, on the widget itself: what is written is read back with
// CR LF between lines, every other code unit kept, and the user's own typing and pasting kept too.

#include "Memo.h"

#include "platform/Exceptions.h"
#include "platform/qt/QtStrings.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace velmora;

namespace {

// Code units in hex, so a failure shows exactly which unit differs.
std::string Units(const UnicodeString &Text) {
    std::string Out;
    char Buffer[8];
    for (const char16_t C : Text) {
        std::snprintf(Buffer, sizeof Buffer, "%04X ", static_cast<unsigned>(C));
        Out += Buffer;
    }
    return Out;
}

UnicodeString U(std::initializer_list<char16_t> Units) {
    return UnicodeString(Units);
}

// The rows the box shows, each block laid out.
int ShownLines(const TMemo &Memo) {
    int Lines = 0;
    for (QTextBlock Block = Memo.document()->begin(); Block.isValid(); Block = Block.next()) {
        Memo.document()->documentLayout()->blockBoundingRect(Block);
        Lines += Block.layout()->lineCount();
    }
    return Lines;
}

class TMemoTest : public testing::Test {
protected:
    void SetUp() override {
        Window.resize(300, 200);
        Memo.setGeometry(0, 0, 300, 200);
        Window.show();
        Memo.setFocus();
    }

    void Type(const QString &Text, Qt::Key Key = Qt::Key_unknown,
              Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        QKeyEvent Press(QEvent::KeyPress, Key, Modifiers, Text);
        QApplication::sendEvent(&Memo, &Press);
    }

    void MoveCaret(QTextCursor::MoveOperation Where) {
        QTextCursor Caret = Memo.textCursor();
        Caret.movePosition(Where);
        Memo.setTextCursor(Caret);
    }

    QWidget Window;
    TMemo Memo{&Window};
};

TEST_F(TMemoTest, WritingStoresEveryLineBreakAsOneLineAndReadsEveryOtherCodeUnitBack) {
    const struct {
        const char *Name;
        UnicodeString Written;
        UnicodeString Read;
        int Lines; // as the box shows them
    } Cases[] = {
        {"empty", u"", u"", 1},
        {"one line", u"abc", u"abc", 1},
        {"final CR LF", u"abc\r\n", u"abc\r\n", 2},
        {"lone LF", u"a\nb", u"a\r\nb", 2},
        {"lone CR", u"a\rb", u"a\r\nb", 2},
        {"CR, CR LF, LF, LF CR", u"\r\r\n\n\n\r", u"\r\n\r\n\r\n\r\n\r\n", 6},
        {"a lone LF alone", u"\n", u"\r\n", 2},
        {"line and paragraph separators", u"a\u2028b\u2029c", u"a\u2028b\u2029c", 1},
        {"frame marks", u"\uFDD0x\uFDD1", u"\uFDD0x\uFDD1", 1},
        {"held units beside breaks", u"\u2029\r\n\u2029\n", u"\u2029\r\n\u2029\r\n", 3},
        {"placeholder itself", u"\uFFFD\u2029\uFFFD", u"\uFFFD\u2029\uFFFD", 1},
        {"no-break space, tab, VT, FF, NEL", u"\u00A0\t\v\f\u0085", u"\u00A0\t\v\f\u0085", 1},
        {"object replacement", u"\uFFFC", u"\uFFFC", 1},
        {"NUL", U({u'a', 0, u'b'}), U({u'a', 0, u'b'}), 1},
        {"surrogate pair", u"\U0001F511", u"\U0001F511", 1},
        {"unpaired surrogates", U({0xD800, u'x', 0xDC00, 0xDBFF}), U({0xD800, u'x', 0xDC00, 0xDBFF}), 1},
        {"reversed pair", U({0xDC00, 0xD800}), U({0xDC00, 0xD800}), 1},
        {"hex text", u"4B564F47434D3031", u"4B564F47434D3031", 1},
    };
    for (const auto &C : Cases) {
        Memo.SetText(u"something else\r\nfirst");
        Memo.SetText(C.Written);
        EXPECT_EQ(Units(Memo.Text()), Units(C.Read)) << C.Name;
        EXPECT_EQ(Memo.TextLength(), C.Read.size()) << C.Name;
        EXPECT_EQ(ShownLines(Memo), C.Lines) << C.Name;
        // Reading is stable: writing what was read changes nothing.
        Memo.SetText(Memo.Text());
        EXPECT_EQ(Units(Memo.Text()), Units(C.Read)) << C.Name;
    }
}

TEST_F(TMemoTest, LongLinesWrapForDisplayOnly) {
    const UnicodeString Hex(2000, u'A');
    Memo.SetText(Hex);
    EXPECT_EQ(Memo.document()->blockCount(), 1);
    EXPECT_GT(Memo.document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_EQ(Memo.Text(), Hex);
}

// A line longer than a piece is kept in blocks of at most LinePiece code units (one more where a
// surrogate pair would be cut) and reads back as one line; a line break typed or pasted into a piece
// ends the line there and nowhere else.
TEST_F(TMemoTest, ALongLineIsKeptInPiecesAndReadsBackAsOneLine) {
    constexpr std::size_t Piece = TMemo::LinePiece;
    UnicodeString Line(2 * Piece + 10, u'x');
    Line[Piece - 1] = 0xD83D; // a surrogate pair across the first piece's end
    Line[Piece] = 0xDE00;
    Line[Piece + 7] = u'\u2029'; // a held unit inside a later piece
    const UnicodeString Written = Line + u"\nshort\r\n";
    const UnicodeString Read = Line + u"\r\nshort\r\n";
    const auto Same = [](const UnicodeString &A, const UnicodeString &B) {
        return A.size() == B.size() && std::hash<UnicodeString>()(A) == std::hash<UnicodeString>()(B);
    };

    Memo.SetText(Written);
    EXPECT_TRUE(Same(Memo.Text(), Read));
    EXPECT_EQ(Memo.TextLength(), Read.size());
    ASSERT_EQ(Memo.document()->blockCount(), 3) << "three pieces; the line breaks after them in the last";
    EXPECT_EQ(Memo.document()->firstBlock().length() - 1, static_cast<int>(Piece) + 1);
    const int Second = Memo.document()->firstBlock().next().position();
    // A selection across a piece's end has no line break in it.
    EXPECT_EQ(Units(Memo.TextBetween(Second - 4, Second + 3)), Units(Read.substr(Piece - 2, 6)));
    EXPECT_TRUE(Memo.HasText({Read.size(), [&Read](const TMemo::TPieceSink &Sink) { Sink(Read); }, {}}));

    QTextCursor Caret = Memo.textCursor();
    Caret.setPosition(Second + 3);
    Memo.setTextCursor(Caret);
    Type(QStringLiteral("\r"), Qt::Key_Return);
    UnicodeString Expected = Read;
    Expected.insert(Piece + 1 + 3, u"\r\n");
    EXPECT_TRUE(Same(Memo.Text(), Expected));
    Memo.document()->undo();
    EXPECT_TRUE(Same(Memo.Text(), Read)) << "one step undoes the line break";

    // Backspace after a piece's end and Delete before it remove the character beyond it (before it, the
    // surrogate pair).
    Caret.setPosition(Second);
    Memo.setTextCursor(Caret);
    Type(QString(), Qt::Key_Backspace);
    Expected = Read;
    Expected.erase(Piece - 1, 2);
    EXPECT_TRUE(Same(Memo.Text(), Expected));
    Memo.document()->undo();
    Caret.setPosition(Second - 1);
    Memo.setTextCursor(Caret);
    Type(QString(), Qt::Key_Delete);
    Expected = Read;
    Expected.erase(Piece + 1, 1);
    EXPECT_TRUE(Same(Memo.Text(), Expected));
    Memo.document()->undo();
    ASSERT_TRUE(Same(Memo.Text(), Read));

    Caret.setPosition(Second + 5);
    Memo.setTextCursor(Caret);
    QApplication::clipboard()->setText(QStringLiteral("a\nb"));
    Memo.paste();
    Expected = Read;
    Expected.insert(Piece + 1 + 5, u"a\r\nb");
    EXPECT_TRUE(Same(Memo.Text(), Expected));
}

// A written text of many lines is kept in a few blocks, each line break inside one (a block costs Qt
// over a hundred bytes); it reads back exactly across every block's end, and its line breaks edit as
// any line break does.
TEST_F(TMemoTest, ManyWrittenLinesAreKeptInAFewBlocksAndEditAsLines) {
    UnicodeString Written, Read;
    for (int Line = 0; Read.size() < 3 * TMemo::LinePiece; ++Line) {
        const UnicodeString Text = u"line " + UnicodeString(static_cast<std::size_t>(Line % 37), u'x');
        Written += Text + (Line % 2 ? u"\n" : u"\r\n");
        Read += Text + u"\r\n";
    }
    Memo.SetText(Written);
    EXPECT_TRUE(Memo.Text() == Read);
    EXPECT_TRUE(Memo.TextBetween(0, Memo.document()->characterCount() - 1) == Read);
    EXPECT_EQ(Memo.TextLength(), Read.size());
    EXPECT_LE(static_cast<std::size_t>(Memo.document()->blockCount()), Read.size() / TMemo::LinesBlock + 2);
    EXPECT_GT(Memo.document()->blockCount(), 1);

    // Backspace after the first line break joins the first two lines; undo splits them again.
    QTextCursor Caret = Memo.textCursor();
    Caret.setPosition(6); // after "line " and its break
    Memo.setTextCursor(Caret);
    Type(QString(), Qt::Key_Backspace);
    UnicodeString Joined = Read;
    Joined.erase(5, 2);
    EXPECT_TRUE(Memo.Text() == Joined);
    EXPECT_EQ(Memo.TextLength(), Joined.size());
    Memo.document()->undo();
    EXPECT_TRUE(Memo.Text() == Read);
    EXPECT_EQ(Memo.TextLength(), Read.size());
}

TEST_F(TMemoTest, WritingTheTextTheBoxHoldsChangesNothing) {
    Memo.SetText(u"ab\ncd");
    Type(QStringLiteral("x"));
    QTextCursor Caret = Memo.textCursor();
    Caret.setPosition(2);
    Caret.setPosition(4, QTextCursor::KeepAnchor);
    Memo.setTextCursor(Caret);
    const UnicodeString Held = Memo.Text();
    const int Revision = Memo.document()->revision();
    QSignalSpy Changes(Memo.document(), &QTextDocument::contentsChange);

    Memo.SetText(Held);

    EXPECT_EQ(Changes.count(), 0);
    EXPECT_EQ(Memo.document()->revision(), Revision);
    EXPECT_EQ(Memo.textCursor().anchor(), 2);
    EXPECT_EQ(Memo.textCursor().position(), 4);
    EXPECT_TRUE(Memo.document()->isUndoAvailable());
}

TEST_F(TMemoTest, EveryEnterTypedMakesALineBreak) {
    Memo.SetText(u"");
    Type(QStringLiteral("ab"));
    Type(QStringLiteral("\r"), Qt::Key_Return);
    Type(QStringLiteral("c"));
    Type(QStringLiteral("\r"), Qt::Key_Return, Qt::ShiftModifier);
    Type(QStringLiteral("d"));
    Type(QStringLiteral("\r"), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    EXPECT_EQ(Units(Memo.Text()), Units(u"ab\r\nc\r\nd\r\n"));
    EXPECT_EQ(Memo.document()->blockCount(), 4);
}

TEST_F(TMemoTest, APlaceholderTypedOrPastedBesideAHeldUnitStaysItself) {
    const QString Placeholder(QChar(TMemo::Placeholder));
    // After a held unit, and before one at the start of a line: the two places whose format new text takes.
    Memo.SetText(u"x\u2029");
    MoveCaret(QTextCursor::End);
    Type(Placeholder);
    Type(QStringLiteral("y"));
    EXPECT_EQ(Units(Memo.Text()), Units(u"x\u2029\uFFFDy"));

    Memo.SetText(u"\u2029z");
    MoveCaret(QTextCursor::Start);
    Type(Placeholder);
    EXPECT_EQ(Units(Memo.Text()), Units(u"\uFFFD\u2029z"));

    Memo.SetText(u"\uFDD0");
    MoveCaret(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("p") + Placeholder + QStringLiteral("\nq"));
    Memo.paste();
    EXPECT_EQ(Units(Memo.Text()), Units(u"\uFDD0p\uFFFD\r\nq"));

    // A new text never takes a held unit's format from the caret either.
    Memo.SetText(u"\u2029");
    MoveCaret(QTextCursor::End);
    Memo.SetText(u"\uFFFD\uFFFD");
    EXPECT_EQ(Units(Memo.Text()), Units(u"\uFFFD\uFFFD"));
}

TEST_F(TMemoTest, PastedLineBreaksOfEveryKindBecomeLines) {
    Memo.SetText(u"");
    QApplication::clipboard()->setText(QStringLiteral("a\nb\rc\r\nd"));
    Memo.paste();
    EXPECT_EQ(Units(Memo.Text()), Units(u"a\r\nb\r\nc\r\nd"));
}

// A large pasted text costs the box what a written one does: its lines in a few blocks, a long line
// in pieces, even where the paste lands inside a line.
TEST_F(TMemoTest, APastedTextIsKeptInAFewBlocksAsAWrittenOne) {
    UnicodeString Lines;
    for (int Line = 0; Lines.size() < 3 * TMemo::LinePiece; ++Line)
        Lines += u"line " + UnicodeString(static_cast<std::size_t>(Line % 37), u'x') + u"\r\n";
    const UnicodeString Long(3 * TMemo::LinePiece, u'y');
    for (const UnicodeString &Text : {Lines, Long}) {
        Memo.SetText(u"ab");
        QTextCursor Caret = Memo.textCursor();
        Caret.setPosition(1);
        Memo.setTextCursor(Caret);
        QApplication::clipboard()->setText(ToQString(Text));
        Memo.paste();
        EXPECT_TRUE(Memo.Text() == u"a" + Text + u"b");
        EXPECT_EQ(Memo.TextLength(), Text.size() + 2);
        EXPECT_LE(static_cast<std::size_t>(Memo.document()->blockCount()),
                  Text.size() / TMemo::LinesBlock + 2);
        EXPECT_LE(Memo.document()->lastBlock().length(), static_cast<int>(TMemo::LinePiece) + 2);
        EXPECT_EQ(Memo.textCursor().position(), Memo.document()->characterCount() - 2)
            << "the caret right after the pasted text";
        Memo.undo();
        EXPECT_EQ(Units(Memo.Text()), Units(u"ab")) << "one paste is one step to undo";
    }
}

TEST_F(TMemoTest, ATextBeyondCapacityIsRefusedAndTheBoxKeepsItsText) {
    Memo.SetCapacity(5);
    Memo.SetText(u"abc");
    const struct {
        UnicodeString Text;
        bool Fits;
    } Cases[] = {
        {u"abcde", true},   {u"ab\r\ncd", true}, // a CR LF takes one position
        {u"abcdef", false}, {u"ab\r\n\r\ncd", false}, {u"a\rb\nc\r", false},
    };
    for (const auto &C : Cases) {
        Memo.SetText(u"abc");
        if (C.Fits) {
            EXPECT_NO_THROW(Memo.SetText(C.Text)) << Units(C.Text);
            continue;
        }
        try {
            Memo.SetText(C.Text);
            ADD_FAILURE() << "no error for " << Units(C.Text);
        } catch (const EInvalidOperation &E) {
            EXPECT_EQ(UnicodeToUtf8(E.Message()), "Text exceeds memo capacity");
        }
        EXPECT_EQ(Memo.Text(), u"abc") << Units(C.Text);
    }
}

// Through the real clipboard: a copied selection is its code units as the whole text reads them, and
// a pasted text is stored as writing it whole would store it.
TEST_F(TMemoTest, CopyingASelectionGivesItsCodeUnitsExactly) {
    Memo.SetText(u"a\u2029b\r\n\uFDD0\u00A0\u2028c\r\n\r\nd");
    // Document positions: a=0 P=1 b=2 break=3 F=4 nbsp=5 LS=6 c=7 break=8 break=9 d=10.
    const struct {
        int Start, End;
        UnicodeString Copied;
    } Cases[] = {
        {0, 11, u"a\u2029b\r\n\uFDD0\u00A0\u2028c\r\n\r\nd"},
        {1, 2, u"\u2029"},
        {2, 5, u"b\r\n\uFDD0"},
        {3, 4, u"\r\n"},
        {5, 8, u"\u00A0\u2028c"},
        {8, 10, u"\r\n\r\n"},
        {10, 11, u"d"},
    };
    for (const auto &C : Cases) {
        QTextCursor Caret = Memo.textCursor();
        Caret.setPosition(C.Start);
        Caret.setPosition(C.End, QTextCursor::KeepAnchor);
        Memo.setTextCursor(Caret);
        Memo.copy();
        EXPECT_EQ(Units(ToUnicodeString(QApplication::clipboard()->text())), Units(C.Copied))
            << C.Start << "-" << C.End;
    }
}

TEST_F(TMemoTest, PastingStoresATextAsWritingItWould) {
    const UnicodeString Pasted[] = {
        u"\u2029",       u"x\u2029y\u2029",    u"\uFDD0\r\n\uFDD1", u"a\nb\rc\r\nd", u"\uFFFD\u2029\uFFFD",
        u"\u2028\u00A0", U({0xD800, u'q', 0}),
    };
    for (const UnicodeString &Text : Pasted) {
        // Into an empty box, beside held units, and over a selection.
        Memo.SetText(u"");
        QApplication::clipboard()->setText(ToQString(Text));
        Memo.paste();
        TMemo Written(&Window);
        Written.SetText(Text);
        EXPECT_EQ(Units(Memo.Text()), Units(Written.Text()));

        Memo.SetText(u"\u2029|\u2029");
        QTextCursor Caret = Memo.textCursor();
        Caret.setPosition(1);
        Caret.setPosition(2, QTextCursor::KeepAnchor);
        Memo.setTextCursor(Caret);
        Memo.paste();
        UnicodeString Around = Written.Text();
        Around.insert(Around.begin(), u'\u2029');
        Around.push_back(u'\u2029');
        EXPECT_EQ(Units(Memo.Text()), Units(Around));
        Memo.undo();
        EXPECT_EQ(Units(Memo.Text()), Units(u"\u2029|\u2029")) << "one paste is one step to undo";
    }
}

} // namespace
