#include "Unit2.h"

#include "OpenSSL3EncryptAES256.h"

#include "platform/Conversions.h"
#include "platform/Encoding.h"
#include "platform/Memory.h"
#include "platform/Secret.h"
#include "platform/qt/MessageDisplay.h"
#include "platform/qt/QtStrings.h"
#include "platform/qt/Settings.h"

#include <QTextOption>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

using namespace velmora;

namespace {

// The password's bytes in UTF-16LE, two bytes a code unit: the text program's password encoding. The
// box's text is shared with the box, not copied, so these bytes are the only copy the command makes.
class TBoxPassword final : public TSecretBytes {
public:
    explicit TBoxPassword(const QLineEdit &Edit) : TBoxPassword(Edit.text()) {}

private:
    explicit TBoxPassword(const QString &Text) : TSecretBytes(static_cast<std::size_t>(Text.size()) * 2) {
        AppendUtf16LE(*this, Utf16Of(Text));
    }
};

// Gives back the memory of the front of Bytes as a box takes in what was made of it, a few hundred
// pages at a time, so that a large array and the box's copy of it do not add up. Bytes is used up.
std::function<void(std::size_t Units)> DiscardTaken(TBytes &Bytes, std::size_t UnitsPerByte,
                                                    std::size_t BytesPerUnit) {
    return [&Bytes, UnitsPerByte, BytesPerUnit, Discarded = std::size_t{0}](std::size_t Units) mutable {
        constexpr std::size_t Step = 1 << 20;
        const std::size_t Used = std::min(Bytes.size(), Units * BytesPerUnit / UnitsPerByte);
        if (Used >= Discarded + Step) {
            DiscardPages(Bytes.data() + Discarded, Used - Discarded);
            Discarded = Used;
        }
    };
}

// The hexadecimal form of Container as a text in pieces, made as the box takes it in; the container
// is used up as it goes.
TMemo::TTextSource HexOf(TBytes &Container) {
    return {2 * Container.size(),
            [&Container](const TMemo::TPieceSink &Sink) {
                constexpr std::size_t BlockBytes = 8192;
                char16_t Block[2 * BlockBytes];
                for (std::size_t Done = 0; Done < Container.size();) {
                    const std::size_t N = std::min(BlockBytes, Container.size() - Done);
                    BytesToHex(Container.data() + Done, N, Block);
                    Sink(std::u16string_view(Block, 2 * N));
                    Done += N;
                }
            },
            DiscardTaken(Container, 2, 1)};
}

// The text of Bytes under Encoding as a text in pieces, Bytes used up as the box takes it in. A piece
// never ends one byte before the end, so that only the whole of a one-byte array raises the error for
// a byte that gives no character.
TMemo::TTextSource TextOf(TBytes &Bytes, const TEncoding &Encoding) {
    return {Bytes.size() / 2,
            [&Bytes, &Encoding](const TMemo::TPieceSink &Sink) {
                constexpr std::size_t PieceBytes = 1 << 16;
                for (std::size_t Done = 0; Done < Bytes.size();) {
                    std::size_t N = std::min(PieceBytes, Bytes.size() - Done);
                    if (Bytes.size() - Done - N == 1)
                        ++N;
                    Sink(Encoding.GetString(Bytes, Done, N));
                    Done += N;
                }
            },
            DiscardTaken(Bytes, 1, 2)};
}

const char16_t *BoolToStr(bool Value) noexcept {
    return Value ? u"True" : u"False";
}

// Segoe UI, or else Tahoma, the Windows interface font before it (which Wine has too), or else a
// sans-serif.
QStringList WindowFontFamilies() {
    return {QStringLiteral("Segoe UI"), QStringLiteral("Tahoma")};
}

} // namespace

TForm2::TForm2() : TForm("Form2", u"Velmora Strings", 624, 441, FontByCharHeight(WindowFontFamilies(), 12)) {
    Place(Button1, "Button1", {8, 8, 75, 25}, akLeft | akTop);
    Place(Memo1, "Memo1", {8, 39, 608, 58}, akLeft | akTop);
    Place(Button2, "Button2", {8, 103, 75, 25}, akLeft | akTop);
    Place(Memo2, "Memo2", {8, 134, 608, 120}, akLeft | akTop);
    Place(Memo3, "Memo3", {8, 260, 608, 173}, akLeft | akTop);
    // In the free band right of Button1, ending where the boxes end; the label's text ends 6 pixels
    // before the box whatever the font's width.
    Place(Label1, "Label1", {336, 14, 100, 14}, akLeft | akTop);
    Place(EditPassword, "EditPassword", {442, 11, 174, 22}, akLeft | akTop);

    SetCaption(Button1, u"Encrypt");
    SetCaption(Button2, u"Decrypt");
    SetCaption(Label1, u"Password:");
    Label1.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1.setBuddy(&EditPassword);

    // What a screen reader says for each control; none of it shows.
    SetAccessibleText(Button1, u"Encrypt",
                      u"Encrypts the first box's text into hexadecimal in the second box");
    SetAccessibleText(Memo1, u"Text to encrypt");
    SetAccessibleText(
        Button2, u"Decrypt",
        u"Decrypts the second box's hexadecimal into the third box and compares it with the first");
    SetAccessibleText(Memo2, u"Encrypted text, hexadecimal");
    SetAccessibleText(Memo3, u"Decrypted text");
    SetAccessibleText(EditPassword, u"Password");

    // One added line: the line and the line break that ends it.
    Memo1.SetText(u"Árvíztűrőtükörfúrógép.\r\n");
    // A hex text has no word boundaries, so wrapping anywhere shows it exactly as wrapping at words
    // would, and lays a long one out in linear rather than quadratic time.
    Memo2.setWordWrapMode(QTextOption::WrapAnywhere);
    // The password the box starts with is a setting, so that no deployment has to live with the shipped
    // value; "tamarind" stands when nothing is set.
    EditPassword.setText(ToQString(ReadSetting(QStringLiteral("InitialPassword"), u"tamarind")));

    SetTabOrder({&Button1, &Memo1, &Button2, &Memo2, &Memo3, &EditPassword});
    Button1.setFocus();

    ConnectClick(Button1, this, &TForm2::Button1Click);
    ConnectClick(Button2, this, &TForm2::Button2Click);
}

// The commands are EncryptAES256String and DecryptAES256String taken apart, so that no large text
// exists whole beside a box's own copy: the first box's text becomes bytes piece by piece, the
// container's hex digits go into the second box as they are made, the second box's digits become
// bytes as they are read, and the plaintext goes into the third box piece by piece.
void TForm2::Button1Click() {
    const TBoxPassword Password(EditPassword);
    const TEncoding &Encoding = TEncoding::Unicode();
    // An empty text is encrypted to the empty text, without the library.
    if (Memo1.TextLength() == 0) {
        Memo2.SetText(UnicodeString());
        return;
    }
    TBytes Plaintext;
    Plaintext.reserve(2 * Memo1.TextLength());
    Memo1.ReadText([&](std::u16string_view Piece) {
        const TBytes Bytes = Encoding.GetBytes(Piece);
        Plaintext.insert(Plaintext.end(), Bytes.begin(), Bytes.end());
    });
    TBytes Container = EncryptAES256Bytes(Password.Bytes(), std::move(Plaintext));
    Memo2.SetText(HexOf(Container));
}

void TForm2::Button2Click() {
    const TBoxPassword Password(EditPassword);
    TBytes Plaintext;
    // An empty hex text is decrypted to the empty text, without the library.
    if (Memo2.TextLength() > 0) {
        // Every pair is parsed before anything is decrypted.
        THexDecoder Decoder(Memo2.TextLength());
        Memo2.ReadText([&Decoder](std::u16string_view Piece) { Decoder.Put(Piece); });
        Plaintext = DecryptAES256Bytes(Password.Bytes(), Decoder.TakeBytes());
    }
    // The one array that gives no text (a single byte) fails here, before the third box is touched.
    if (Plaintext.size() == 1)
        TEncoding::Unicode().GetString(Plaintext);
    Memo3.SetText(TextOf(Plaintext, TEncoding::Unicode()));
    // The bytes are the third box's text once more, and used up.
    Plaintext = TBytes();
    // Read back after the write, so the comparison sees the line breaks as the third box stored them;
    // side by side, a piece at a time.
    const bool Match = Memo3.HasText(
        {Memo1.TextLength(), [this](const TMemo::TPieceSink &Sink) { Memo1.ReadText(Sink); }, {}});
    ShowMessage(UnicodeString(u"Success, input and output match: ") + BoolToStr(Match));
}
