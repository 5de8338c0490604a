// The window as it starts: caption, size, controls, anchoring, tab order, browse buttons and the
// progress handler.

#include "FileWindowTestSupport.h"

#include "testsupport/qt/ScopedSetting.h"

#include "platform/qt/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

using namespace velmora;

namespace {

// Checks the main window against fixed tables: where its controls sit, what they hold at start,
// how Tab walks them, what the browse buttons do and how progress reaches the bar. Most tests take
// a fresh window from the fixture, whose working folder is "work" inside Temp, and look controls
// up by object name through Control. The geometry rows below serve two tests, one for exact
// positions and one for lying on the screen. Commands are run by Click, and messages the window
// raises are read from Shown. The last test needs no window, as it checks the rounding of a tick
// count to milliseconds.
struct TControlRow {
    const char *Name;
    // Both rectangles are x, y, width, height within the window. What the anchors do shows in the
    // difference: Edit1 goes from width 535 to 635 at the same x, so it stretches, while Button1
    // goes from x 652 to 752 at the same width, so it moves. Only Memo1 takes the extra height,
    // 618 to 668.
    QRect Design;
    QRect Resized; // after growing the client area by 100 × 50
};

// Geometry at the initial client size, and where each control's anchors take it.
const TControlRow ControlRows[] = {
    {"Label1", {8, 16, 87, 14}, {8, 16, 87, 14}},
    {"Edit1", {111, 13, 535, 22}, {111, 13, 635, 22}},
    {"Button1", {652, 10, 25, 25}, {752, 10, 25, 25}},
    {"Label3", {683, 16, 55, 14}, {783, 16, 55, 14}},
    {"EditPassword", {744, 13, 174, 22}, {844, 13, 174, 22}},
    {"Button3", {924, 10, 75, 25}, {1024, 10, 75, 25}},
    {"Button4", {1005, 10, 75, 25}, {1105, 10, 75, 25}},
    {"Label2", {8, 44, 97, 14}, {8, 44, 97, 14}},
    {"Edit2", {111, 41, 938, 22}, {111, 41, 1038, 22}},
    {"Button2", {1055, 40, 25, 25}, {1155, 40, 25, 25}},
    {"ProgressBar1", {8, 69, 1072, 21}, {8, 69, 1172, 21}},
    {"Memo1", {8, 96, 1072, 618}, {8, 96, 1172, 668}},
};

TEST_F(TFileWindowTest, CaptionClientSizeAndControlGeometryBeforeAndAfterAResize) {
    EXPECT_EQ(Form->objectName().toStdString(), "Form2");
    EXPECT_EQ(Form->windowTitle().toStdString(), "Velmora");
    EXPECT_EQ(Form->size(), QSize(1088, 722));
    for (const TControlRow &Row : ControlRows)
        EXPECT_EQ(Control<QWidget>(Row.Name).geometry(), Row.Design) << Row.Name;
    Form->resize(1188, 772);
    for (const TControlRow &Row : ControlRows)
        EXPECT_EQ(Control<QWidget>(Row.Name).geometry(), Row.Resized) << Row.Name;
    // Going back to the first size catches drift: a layout that added up steps or rounding on the
    // way out would not land on the Design rectangles again.
    Form->resize(1088, 722);
    for (const TControlRow &Row : ControlRows)
        EXPECT_EQ(Control<QWidget>(Row.Name).geometry(), Row.Design) << Row.Name;
}

// Also run at scale 2 on a screen of 1600 x 1000 device pixels (800 x 500 of the window's), where
// the window is larger than the screen.
TEST_F(TFileWindowTest, TheWindowAndEveryControlLieOnTheScreen) {
    // The available area leaves out what the desktop keeps for itself, such as a task bar, so it
    // can be smaller than the screen.
    const QRect Available = Form->screen()->availableGeometry();
    const QRect Frame = Form->frameGeometry();
    // Both variables must match, since 1600 x 1000 device pixels give 800 x 500 only when divided
    // by the scale of 2. In other runs just the containment checks below apply.
    if (qgetenv("VELMORA_TEST_SCREEN") == "1600x1000" && qgetenv("QT_SCALE_FACTOR") == "2") {
        // The run this is for: 800 x 500 of the window's pixels, too few for its design size.
        EXPECT_EQ(Available.size(), QSize(800, 500));
        EXPECT_LT(Form->width(), 1088);
    }
    // The frame is tested, not the client area, so a title bar pushed off the screen fails too.
    EXPECT_TRUE(Available.contains(Frame))
        << "frame " << Frame.x() << "," << Frame.y() << " " << Frame.width() << "x" << Frame.height();
    for (const TControlRow &Row : ControlRows) {
        const QWidget &C = Control<QWidget>(Row.Name);
        // geometry() is relative to the parent, so the corner is mapped to screen coordinates
        // before it is compared with the screen's area.
        const QRect OnScreen(C.mapToGlobal(QPoint(0, 0)), C.size());
        // A control squeezed to no width or height would be unusable though its position is on the
        // screen, so the size is checked as well.
        EXPECT_TRUE(C.width() > 0 && C.height() > 0 && Available.contains(OnScreen)) << Row.Name;
    }
}

TEST_F(TFileWindowTest, AFileToOpenFillsTheInputAndTheOutputItGoesTo) {
    QFile Box(Temp.filePath(QStringLiteral("box.dat")));
    ASSERT_TRUE(Box.open(QIODevice::WriteOnly));
    // Eight bytes of magic and 44 zeros, 52 in all: enough for OpenFile to treat the file as a
    // container, though it holds no real encrypted data. This part of the test only reads the
    // names and never decrypts it.
    Box.write(QByteArray("KVOGCM01") + QByteArray(44, '\0'));
    Box.close();
    QFile Short(Temp.filePath(QStringLiteral("short.velmora")));
    ASSERT_TRUE(Short.open(QIODevice::WriteOnly));
    Short.write("KVOGCM0"); // one byte short of the magic: no container, whatever its name
    Short.close();
    // The copies have the same bytes under other names, so any difference in the suggested output
    // comes from the name alone.
    QFile::copy(Box.fileName(), Temp.filePath(QStringLiteral("photo.jpg.velmora")));
    QFile::copy(Box.fileName(), Temp.filePath(QStringLiteral("sealed")));
    QFile::copy(Box.fileName(), Temp.filePath(QStringLiteral(".hidden")));
    const QString Folder = QDir::toNativeSeparators(Temp.path() + QLatin1Char('/'));
    // The content decides the direction and the name only the result. A container loses its last
    // extension, or gains ".decrypted" when it has none; the leading dot of ".hidden" does not
    // count as one. Anything else, a missing file included, gains ".velmora", even where the name
    // already ends so.
    const struct {
        const char *Given, *Output;
    } Cases[] = {
        {"box.dat", "box"},
        {"photo.jpg.velmora", "photo.jpg"},
        {"sealed", "sealed.decrypted"},
        {".hidden", ".hidden.decrypted"},
        {"short.velmora", "short.velmora.velmora"},
        {"no such file.jpg", "no such file.jpg.velmora"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Given);
        Form->OpenFile(Temp.filePath(QString::fromUtf8(C.Given)));
        EXPECT_EQ(Control<QLineEdit>("Edit1").text(), Folder + QString::fromUtf8(C.Given));
        EXPECT_EQ(Control<QLineEdit>("Edit2").text(), Folder + QString::fromUtf8(C.Output));
    }
    // A name relative to the current folder stays so.
    Form->OpenFile(QStringLiteral("plain.txt"));
    EXPECT_EQ(Control<QLineEdit>("Edit2").text().toStdString(), "plain.txt.velmora");

    // And the command runs on those names: the box it was opened on decrypts where the name says.
    const QByteArray Plain = SampleBytes(1000);
    // The relative names used here resolve against "work", the current folder, so the test writes
    // and reads the file there by its full path.
    QFile In(Temp.filePath(QStringLiteral("work/plain.txt")));
    ASSERT_TRUE(In.open(QIODevice::WriteOnly));
    In.write(Plain);
    In.close();
    Click("Button3");
    Form->OpenFile(QStringLiteral("plain.txt.velmora"));
    EXPECT_EQ(Control<QLineEdit>("Edit2").text().toStdString(), "plain.txt");
    // The original is removed so that the file read at the end can only be what Decrypt wrote.
    QFile::remove(Temp.filePath(QStringLiteral("work/plain.txt")));
    Click("Button4");
    EXPECT_TRUE(Shown.empty());
    QFile Out(Temp.filePath(QStringLiteral("work/plain.txt")));
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a failure does not print a thousand raw bytes.
    EXPECT_TRUE(Out.readAll() == Plain);
}

TEST_F(TFileWindowTest, InitialPasswordIsASetting) {
    const velmora::testing::TScopedSetting Setting(QStringLiteral("InitialPassword"),
                                                   QStringLiteral("papaya"));
    // The fixture's window was built before the setting was changed, so a second one is needed to
    // see it. Declared after Setting, it is also destroyed before it.
    const TForm2 Other;
    const auto *Edit = Other.findChild<QLineEdit *>(QStringLiteral("EditPassword"));
    ASSERT_NE(Edit, nullptr);
    EXPECT_EQ(Edit->text().toStdString(), "papaya");
}

TEST_F(TFileWindowTest, InitialContentsCaptionsAndFonts) {
    EXPECT_EQ(Control<QLabel>("Label1").text().toStdString(), "Input file name:");
    EXPECT_EQ(Control<QLabel>("Label2").text().toStdString(), "Output file name:");
    EXPECT_EQ(Control<QLabel>("Label3").text().toStdString(), "Password:");
    EXPECT_EQ(Control<QLineEdit>("Edit1").text(), InitialInputName());
    EXPECT_EQ(Control<QLineEdit>("Edit2").text().toStdString(), "Sample.dat");
    EXPECT_EQ(Control<QLineEdit>("EditPassword").text().toStdString(), "tamarind");
    EXPECT_EQ(Control<QLineEdit>("EditPassword").echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QPushButton>("Button1").text().toStdString(), "...");
    EXPECT_EQ(Control<QPushButton>("Button2").text().toStdString(), "...");
    EXPECT_EQ(Control<QPushButton>("Button3").text().toStdString(), "Encrypt");
    EXPECT_EQ(Control<QPushButton>("Button4").text().toStdString(), "Decrypt");
    EXPECT_TRUE(Control<QPushButton>("Button1").font().bold());
    EXPECT_TRUE(Control<QPushButton>("Button2").font().bold());
    EXPECT_FALSE(Control<QPushButton>("Button3").font().bold());

    const QProgressBar &Bar = Control<QProgressBar>("ProgressBar1");
    EXPECT_EQ(Bar.minimum(), 0);
    EXPECT_EQ(Bar.maximum(), 100);
    EXPECT_EQ(Bar.value(), 0);
    EXPECT_EQ(Bar.focusPolicy(), Qt::NoFocus);

    const QPlainTextEdit &Memo = Control<QPlainTextEdit>("Memo1");
    EXPECT_TRUE(Memo.toPlainText().isEmpty());
    EXPECT_FALSE(Memo.isReadOnly());
    EXPECT_EQ(Memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(Memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    const QFont Font = Form->font();
    // pixelSize() is -1 for a font sized in points, so this also holds the window to a size in
    // pixels.
    EXPECT_EQ(Font.pixelSize(), 12);
    const bool HasTahoma = QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive);
    if (HasTahoma) {
        // QFontInfo gives the face really used; the QFont itself would only repeat the family that
        // was asked for.
        EXPECT_EQ(QFontInfo(Font).family().toStdString(), "Tahoma");
    } else {
        // The face the package depends on (fonts-dejavu-extra) where Tahoma is absent.
        EXPECT_EQ(QFontInfo(Font).family().toStdString(), "DejaVu Sans Condensed");
    }
    EXPECT_EQ(Control<QLineEdit>("Edit1").font().pixelSize(), 12);
}

// "Input file nam", "Password" without its colon: a face wider than the labels were made for.
TEST_F(TFileWindowTest, EveryCaptionFitsItsLabel) {
    velmora::testing::ExpectEveryCaptionFits(*Form);
}

TEST_F(TFileWindowTest, TabOrderStartsAtTheInputBoxAndSkipsTheProgressBar) {
    Form->activateWindow();
    // focusWidget() is null while no window of the program is active, so the focus checks must
    // wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    EXPECT_EQ(QApplication::focusWidget(), &Control<QWidget>("Edit1"));

    // The first name stands again at the end to show that the chain wraps round. The order is not
    // the visual one: EditPassword comes last although it sits in the top row.
    velmora::testing::ExpectTabOrder(*Form, {"Edit1", "Button1", "Edit2", "Button2", "Memo1", "Button3",
                                             "Button4", "EditPassword", "Edit1"});
}

TEST_F(TFileWindowTest, BrowseButtonsOpenAtTheBoxAndReplaceItOnConfirmOnly) {
    struct TSeen {
        QFileDialog::AcceptMode Mode;
        QString Title, Filter, Preset;
    };
    std::vector<TSeen> Seen;
    QString Answer;
    // The runner stands in for showing the dialog, and its result says whether the user confirmed.
    // It refers to the locals Seen and Answer, so the previous runner has to be put back before
    // the test ends.
    TFileDialogRunner Previous = SetFileDialogRunner([&](QFileDialog &Dialog) {
        // Recorded before selectFile, so Preset is what the window chose and not the test's
        // answer.
        Seen.push_back({Dialog.acceptMode(), Dialog.windowTitle(), Dialog.selectedNameFilter(),
                        Dialog.selectedFiles().value(0)});
        if (Answer.isEmpty())
            return false;
        Dialog.selectFile(Answer);
        return true;
    });

    Click("Button1"); // cancel
    EXPECT_EQ(Control<QLineEdit>("Edit1").text(), InitialInputName());
    Answer = Temp.filePath(QStringLiteral("picked.jpg"));
    Click("Button1");
    EXPECT_EQ(Control<QLineEdit>("Edit1").text(), QDir::toNativeSeparators(Answer));
    // Text differing from the initial name shows that the dialog opens at what the box holds now.
    SetText("Edit2", QStringLiteral("typed.velmora"));
    Answer = Temp.filePath(QStringLiteral("out.velmora"));
    Click("Button2");
    EXPECT_EQ(Control<QLineEdit>("Edit2").text(), QDir::toNativeSeparators(Answer));
    SetFileDialogRunner(std::move(Previous));

    // Stops here on a wrong count, because the loop below indexes Expected by the position in
    // Seen.
    ASSERT_EQ(Seen.size(), 3u);
    const QString AllFiles = QStringLiteral("All Files (*)");
    const QString Containers = QStringLiteral("Velmora containers (*.velmora)");
    // One row per click: cancelled, confirmed, then the output. The first two share a preset
    // because the cancelled dialog left Edit1 alone.
    const struct {
        QFileDialog::AcceptMode Mode;
        const char *Title;
        QString Filter, Preset;
    } Expected[] = {
        // The initial name, relative to the current folder: the sample beside it.
        {QFileDialog::AcceptOpen, "Choose the input file", AllFiles,
         Temp.filePath(QStringLiteral("Samples/Sample.jpg"))},
        {QFileDialog::AcceptOpen, "Choose the input file", AllFiles,
         Temp.filePath(QStringLiteral("Samples/Sample.jpg"))},
        {QFileDialog::AcceptSave, "Choose the output file", Containers,
         Temp.filePath(QStringLiteral("work/typed.velmora"))},
    };
    for (std::size_t I = 0; I < Seen.size(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Seen[I].Mode, Expected[I].Mode);
        EXPECT_EQ(Seen[I].Title.toStdString(), Expected[I].Title);
        EXPECT_EQ(Seen[I].Filter.toStdString(), Expected[I].Filter.toStdString());
        // Made absolute on both sides, so that a relative preset and a full path to the same file
        // compare equal.
        EXPECT_EQ(QFileInfo(Seen[I].Preset).absoluteFilePath().toStdString(),
                  QFileInfo(Expected[I].Preset).absoluteFilePath().toStdString());
    }
    EXPECT_TRUE(Shown.empty());
}

TEST_F(TFileWindowTest, ProgressHandlerTakesTheIntegerPartAndNeverCancels) {
    QProgressBar &Bar = Control<QProgressBar>("ProgressBar1");
    int Paints = 0;
    struct TPaintCounter : QObject {
        int &Count;
        explicit TPaintCounter(int &C) : Count(C) {}
        bool eventFilter(QObject *, QEvent *E) override {
            if (E->type() == QEvent::Paint)
                ++Count;
            // False lets the event go on to the bar, which still paints itself; the filter only
            // counts.
            return false;
        }
    } Counter(Paints);
    Bar.installEventFilter(&Counter);

    // The order matters, as each row is compared with the value the one before it left. 42.999
    // moves the bar to 42 and must paint; 42.5 stays at 42 and must not. Values outside the range
    // are held to it: -1 shows 0 and 250 shows 100.
    const struct {
        double Progress;
        int Shown;
    } Cases[] = {{0.5, 0},     {42.999, 42}, {42.5, 42}, {99.9, 99},
                 {100.0, 100}, {0.0, 0},     {-1.0, 0},  {250.0, 100}};
    for (const auto &C : Cases) {
        bool Abort = false;
        const int ShownBefore = Bar.value();
        const int PaintsBefore = Paints;
        Form->EncryptAES256Progress(C.Progress, Abort);
        EXPECT_EQ(Bar.value(), C.Shown) << C.Progress;
        EXPECT_FALSE(Abort);
        if (C.Shown != ShownBefore) {
            EXPECT_GT(Paints, PaintsBefore) << "painted at once, with no event loop running";
        } else {
            EXPECT_EQ(Paints, PaintsBefore) << "nothing new to paint";
        }
    }
}

TEST(ElapsedMilliseconds, RoundsToNearestWithTiesToEven) {
    // The result is (End - Start) * 1000 / Frequency, rounded. 5 ticks at 2000 a second are 2.5 ms
    // and give 2, 7 ticks are 3.5 ms and give 4: a tie goes to the even neighbour, also below
    // zero, where -2.5 gives -2. A frequency of 0 gives 0 instead of a division by zero.
    const struct {
        std::int64_t Start, End, Frequency, Expected;
    } Cases[] = {
        {0, 2500000, 1000000000, 2},
        {0, 3500000, 1000000000, 4},
        {0, 5, 2000, 2},
        {0, 7, 2000, 4},
        {100, 100, 1000000000, 0},
        {0, 2600000, 1000000000, 3},
        {0, 1499999, 1000000000, 1},
        {0, 12345, 1000, 12345},
        {0, -5, 2000, -2},
        {0, 5, 0, 0}, // no usable frequency
    };
    for (const auto &C : Cases)
        EXPECT_EQ(ElapsedMilliseconds(C.Start, C.End, C.Frequency), C.Expected)
            << C.Start << " " << C.End << " " << C.Frequency;
}

} // namespace
