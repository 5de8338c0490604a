#include "Unit2.h"

#include "platform/Clock.h"
#include "platform/Conversions.h"
#include "platform/Encoding.h"
#include "platform/SaveFile.h"
#include "platform/Secret.h"
#include "platform/Streams.h"
#include "platform/qt/QtStrings.h"
#include "platform/qt/Settings.h"

#include "AES256Container.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

using namespace velmora;

namespace {

// Tahoma, which every Windows has, or else DejaVu Sans Condensed, which the package depends on: the
// captions fit the labels' sizes in both. Arial and its look-alike Liberation Sans are a pixel too
// wide for "Password:", plain DejaVu Sans several. The advances are the face's own, not widened to
// whole pixels glyph by glyph: hinted in full (Wine's default, and some desktops'), "Input file
// name:" is 91 pixels in Tahoma against a label of 87.
QFont WindowFont() {
    QFont Font = FontByCharHeight({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")}, 12);
    Font.setHintingPreference(QFont::PreferVerticalHinting);
    return Font;
}

} // namespace

TForm2::TForm2() : TForm("Form2", u"Velmora", 1088, 722, WindowFont()) {
    Place(Label1, "Label1", {8, 16, 87, 14}, akLeft | akTop);
    Place(Edit1, "Edit1", {111, 13, 535, 22}, akLeft | akTop | akRight);
    Place(Button1, "Button1", {652, 10, 25, 25}, akTop | akRight);
    Place(Label3, "Label3", {683, 16, 55, 14}, akTop | akRight);
    Place(EditPassword, "EditPassword", {744, 13, 174, 22}, akTop | akRight);
    Place(Button3, "Button3", {924, 10, 75, 25}, akTop | akRight);
    Place(Button4, "Button4", {1005, 10, 75, 25}, akTop | akRight);
    Place(Label2, "Label2", {8, 44, 97, 14}, akLeft | akTop);
    Place(Edit2, "Edit2", {111, 41, 938, 22}, akLeft | akTop | akRight);
    Place(Button2, "Button2", {1055, 40, 25, 25}, akTop | akRight);
    Place(ProgressBar1, "ProgressBar1", {8, 69, 1072, 21}, akLeft | akTop | akRight);
    Place(Memo1, "Memo1", {8, 96, 1072, 618}, akLeft | akTop | akRight | akBottom);

    SetCaption(Label1, u"Input file name:");
    SetCaption(Label2, u"Output file name:");
    SetCaption(Label3, u"Password:");
    SetCaption(Button1, u"...");
    SetCaption(Button2, u"...");
    SetCaption(Button3, u"Encrypt");
    SetCaption(Button4, u"Decrypt");
    Button1.setFont(BoldFont(font()));
    Button2.setFont(BoldFont(font()));

    // What a screen reader says for each control; none of it shows.
    Label1.setBuddy(&Edit1);
    Label2.setBuddy(&Edit2);
    Label3.setBuddy(&EditPassword);
    SetAccessibleText(Edit1, u"Input file name", u"The file to encrypt or decrypt");
    SetAccessibleText(Button1, u"Choose input file", u"Opens a dialog to pick the input file");
    SetAccessibleText(Edit2, u"Output file name", u"The file to write; it is replaced without asking");
    SetAccessibleText(Button2, u"Choose output file", u"Opens a dialog to pick the output file");
    SetAccessibleText(EditPassword, u"Password");
    SetAccessibleText(Button3, u"Encrypt", u"Encrypts the input file into the output file");
    SetAccessibleText(Button4, u"Decrypt", u"Decrypts the input file into the output file");
    SetAccessibleText(ProgressBar1, u"Progress");
    SetAccessibleText(Memo1, u"Log", u"File names, sizes and times of the commands");

    // The sample's relative name, written with this system's separator.
    Edit1.setText(QDir::toNativeSeparators(QStringLiteral("../Samples/Sample.jpg")));
    Edit2.setText(QStringLiteral("Sample.dat"));
    // The password the box starts with is a setting, so that no deployment has to live with the shipped
    // value; "tamarind" stands when nothing is set.
    EditPassword.setText(ToQString(ReadSetting(QStringLiteral("InitialPassword"), u"tamarind")));

    ProgressBar1.setRange(0, 100);
    ProgressBar1.setValue(0);
    ProgressBar1.setTextVisible(false);
    ProgressBar1.setFocusPolicy(Qt::NoFocus);

    Memo1.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1.setTabChangesFocus(true);
    // The log shows what the commands did and takes no dropped data: a file dropped on it, as on the
    // password box, a label or a button, becomes the input file's name.
    Memo1.setAcceptDrops(false);
    Edit1.TakeFileDropsOn(*this);

    SetTabOrder(
        {&Edit1, &Button1, &Edit2, &Button2, &Memo1, &ProgressBar1, &Button3, &Button4, &EditPassword});
    Edit1.setFocus();

    OpenDialog1.SetTitle(u"Choose the input file");
    SaveDialog1.SetTitle(u"Choose the output file");
    const QStringList Containers{
        QStringLiteral("Velmora containers (*%1)").arg(QString::fromUtf16(ContainerExtension))};
    OpenDialog1.SetFilters(Containers);
    SaveDialog1.SetFilters(Containers);

    ConnectClick(Button1, this, &TForm2::Button1Click);
    ConnectClick(Button2, this, &TForm2::Button2Click);
    ConnectClick(Button3, this, &TForm2::Button3Click);
    ConnectClick(Button4, this, &TForm2::Button4Click);
}

void TForm2::OpenFile(const QString &FileName) {
    const QString Input = QDir::toNativeSeparators(FileName);
    Edit1.setText(Input);
    Edit2.setText(OutputNameFor(Input, StartsAsContainer(Input)));
}

// Each dialog opens at the name in its box: in that folder, with that name filled in.
void TForm2::Button1Click() {
    OpenDialog1.SetFileName(TextOf(Edit1));
    if (OpenDialog1.Execute())
        SetText(Edit1, OpenDialog1.FileName());
}

void TForm2::Button2Click() {
    SaveDialog1.SetFileName(TextOf(Edit2));
    if (SaveDialog1.Execute())
        SetText(Edit2, SaveDialog1.FileName());
}

bool StartsAsContainer(const QString &FileName) {
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Head = File.read(sizeof AES256ContainerMagic);
    return Head.size() == sizeof AES256ContainerMagic &&
           std::memcmp(Head.constData(), AES256ContainerMagic, sizeof AES256ContainerMagic) == 0;
}

QString OutputNameFor(const QString &InputName, bool IsContainer) {
    const qsizetype NameStart =
        std::max(InputName.lastIndexOf(QLatin1Char('/')), InputName.lastIndexOf(QDir::separator())) + 1;
    if (!IsContainer)
        return InputName + QString::fromUtf16(ContainerExtension);
    // A leading dot begins a hidden file's name, not an extension.
    const qsizetype Dot = InputName.lastIndexOf(QLatin1Char('.'));
    if (Dot > NameStart)
        return InputName.left(Dot);
    return InputName + QStringLiteral(".decrypted");
}

void TForm2::Button3Click() {
    RunCommand(&EncryptAES256Stream, u"Encrypting: ", u"Encrypted: ");
}

void TForm2::Button4Click() {
    RunCommand(&DecryptAES256Stream, u"Decrypting: ", u"Decrypted: ");
}

void TForm2::EncryptAES256Progress(double Progress, bool & /*Abort*/) {
    // Clamped first so that no report, however odd, makes the conversion undefined.
    const double Clamped = std::isnan(Progress) ? 0.0 : std::clamp(Progress, 0.0, 100.0);
    const int Position = static_cast<int>(Clamped);
    // A report comes every 100 KiB, and painting flushes to the screen each time: paint only when
    // the bar shows something new.
    if (Position == ProgressBar1.value())
        return;
    // Each paint costs the style about a millisecond and wakes Qt's painting threads; during a command
    // a hundred of them cost as much as a tenth of the command, so there the bar is painted at most
    // thirty times a second, and the last value when the command ends. setValue paints by itself
    // (QProgressBar repaints, it does not schedule an update), so during a command the bar's updates
    // are off and only PaintProgress lets one through; its value is always the exact one.
    ProgressBar1.setValue(Position);
    const auto Now = std::chrono::steady_clock::now();
    if (FCoalescePaints && Now - FLastPaint < std::chrono::milliseconds(33)) {
        FPaintPending = true;
        return;
    }
    PaintProgress(Now);
}

void TForm2::PaintProgress(std::chrono::steady_clock::time_point Now) {
    FLastPaint = Now;
    FPaintPending = false;
    if (!FCoalescePaints)
        return; // setValue painted it
    ProgressBar1.setUpdatesEnabled(true);
    ProgressBar1.repaint();
    ProgressBar1.setUpdatesEnabled(false);
}

void TForm2::Log(const UnicodeString &Line) {
    AppendLine(Memo1, Line);
}

void TForm2::RunCommand(TStreamOperation Operation, std::u16string_view Starting,
                        std::u16string_view Finished) {
    // Progress paints are coalesced while the command runs; whatever is left is painted on every way out.
    struct TCoalescedPaints {
        TForm2 &Form;
        explicit TCoalescedPaints(TForm2 &F) : Form(F) {
            Form.FCoalescePaints = true;
            Form.ProgressBar1.setUpdatesEnabled(false);
        }
        ~TCoalescedPaints() {
            if (Form.FPaintPending)
                Form.PaintProgress(std::chrono::steady_clock::now());
            Form.ProgressBar1.setUpdatesEnabled(true);
            Form.FCoalescePaints = false;
        }
        TCoalescedPaints(const TCoalescedPaints &) = delete;
        TCoalescedPaints &operator=(const TCoalescedPaints &) = delete;
    } const Paints(*this);

    const std::int64_t Frequency = PerformanceFrequency();
    const std::int64_t StartCount = PerformanceCounter();
    const UnicodeString InputName = TextOf(Edit1);
    const UnicodeString OutputName = TextOf(Edit2);

    // The output is declared first, so that on an error the input, destroyed first, closes first. The
    // output is written whole: until the command succeeded, the file under its name keeps every byte.
    std::unique_ptr<TOutputFile> Output;
    auto InputStream = std::make_unique<TFileStream>(InputName, fmOpenRead);
    Output = std::make_unique<TOutputFile>(OutputName);

    Log(UnicodeString(Starting) + InputName);
    Log(u"Source file size: " + IntToStr(GetFileSize(InputName)));

    // UTF-8 straight from the box's own text into the one copy the command makes, wiped on every way out.
    const QString PasswordText = EditPassword.text();
    TSecretBytes Password(static_cast<std::size_t>(PasswordText.size()) * MaxUtf8BytesPerUnit);
    AppendUtf8(Password, Utf16Of(PasswordText));

    Operation(Password.Bytes(), InputStream.get(), &Output->Stream(),
              BindProgress(this, &TForm2::EncryptAES256Progress));
    // The result takes the output's name only once all of it is on the disk; a write that failed
    // fails the command here, before any line says it succeeded.
    Output->Commit();

    Log(UnicodeString(Finished) + OutputName);
    Log(u"Destination file size: " + IntToStr(GetFileSize(OutputName)));

    InputStream.reset();
    Output.reset();
    const std::int64_t EndCount = PerformanceCounter();
    Log(u"Processing time: " + IntToStr(ElapsedMilliseconds(StartCount, EndCount, Frequency)) + u" ms");
}

std::int64_t ElapsedMilliseconds(std::int64_t StartCount, std::int64_t EndCount, std::int64_t Frequency) {
    const double Milliseconds =
        static_cast<double>(EndCount - StartCount) / static_cast<double>(Frequency) * 1000.0;
    // Ties to even, whatever the floating-point rounding mode.
    double Rounded = std::round(Milliseconds);
    if (std::fabs(Milliseconds - std::trunc(Milliseconds)) == 0.5)
        Rounded = 2.0 * std::round(Milliseconds / 2.0);
    if (!std::isfinite(Rounded) || std::fabs(Rounded) >= 9.2e18)
        return 0;
    return static_cast<std::int64_t>(Rounded);
}
