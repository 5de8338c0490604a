#include "Unit2.h"

#include "OpenSSL3EncryptAES256.h"

#include "platform/Encoding.h"
#include "platform/Secret.h"
#include "platform/qt/MessageDisplay.h"
#include "platform/qt/QtStrings.h"
#include "platform/qt/Settings.h"

#include <QTextOption>

#include <cstring>
#include <string_view>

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
    MaskCharacters(EditPassword);

    SetTabOrder({&Button1, &Memo1, &Button2, &Memo2, &Memo3, &EditPassword});
    Button1.setFocus();

    ConnectClick(Button1, this, &TForm2::Button1Click);
    ConnectClick(Button2, this, &TForm2::Button2Click);
}

void TForm2::Button1Click() {
    const TBoxPassword Password(EditPassword);
    Memo2.SetText(EncryptAES256String(Password.Bytes(), Memo1.Text(), TEncoding::Unicode()));
}

void TForm2::Button2Click() {
    const TBoxPassword Password(EditPassword);
    Memo3.SetText(DecryptAES256String(Password.Bytes(), Memo2.Text(), TEncoding::Unicode()));
    // Read back after the write, so the comparison sees the line breaks as the third box stored them.
    const UnicodeString Input = Memo1.Text();
    const UnicodeString Output = Memo3.Text();
    ShowMessage(UnicodeString(u"Success, input and output match: ") + BoolToStr(Input == Output));
}
