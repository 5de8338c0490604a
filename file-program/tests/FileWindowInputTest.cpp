// The window by keyboard, by screen reader and by drag and drop. None of it changes what the window
// shows; its geometry and captions are checked in FileWindowTest.cpp.

#include "FileWindowTestSupport.h"

#include "platform/qt/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

using namespace velmora;

namespace {

TEST_F(TFileWindowTest, EnterOnAFocusedButtonClicksIt) {
    int Dialogs = 0;
    TFileDialogRunner Previous = SetFileDialogRunner([&](QFileDialog &) {
        ++Dialogs;
        return false;
    });
    for (const char *Name : {"Button1", "Button2", "Button3", "Button4"}) {
        SCOPED_TRACE(Name);
        velmora::testing::ExpectEnterClicks(Control<QPushButton>(Name));
    }
    SetFileDialogRunner(std::move(Previous));
    EXPECT_EQ(Dialogs, 4) << "each browse button opened its dialog twice";
    // There is no sample here, so each Encrypt and Decrypt ended in the open error: they ran.
    EXPECT_EQ(Shown.size(), 4u);
}

TEST_F(TFileWindowTest, EveryControlHasAnAccessibleNameAndTheLabelsTheirBoxes) {
    const velmora::testing::TAccessibleTexts Rows[] = {
        {"Label1", "Input file name:", ""},
        {"Edit1", "Input file name", "The file to encrypt or decrypt"},
        {"Button1", "Choose input file", "Opens a dialog to pick the input file"},
        {"Label3", "Password:", ""},
        {"EditPassword", "Password", ""},
        {"Button3", "Encrypt", "Encrypts the input file into the output file"},
        {"Button4", "Decrypt", "Decrypts the input file into the output file"},
        {"Label2", "Output file name:", ""},
        {"Edit2", "Output file name", "The file to write; it is replaced without asking"},
        {"Button2", "Choose output file", "Opens a dialog to pick the output file"},
        {"ProgressBar1", "Progress", ""},
        {"Memo1", "Log", "File names, sizes and times of the commands"},
    };
    // Every control of the window is in the table.
    velmora::testing::ExpectAccessibleTexts(*Form, Rows);

    EXPECT_EQ(Control<QLabel>("Label1").buddy(), &Control<QWidget>("Edit1"));
    EXPECT_EQ(Control<QLabel>("Label2").buddy(), &Control<QWidget>("Edit2"));
    EXPECT_EQ(Control<QLabel>("Label3").buddy(), &Control<QWidget>("EditPassword"));
}

// A drag as a file manager makes it: the files as text/uri-list, often with text beside them.
struct TDrag {
    QByteArray UriList;
    QString Text;
};

// Sends the drag's enter and drop to Edit; true when the box took the drag.
bool DragAndDrop(QLineEdit &Edit, const TDrag &Drag) {
    QMimeData Data;
    Data.setData(QStringLiteral("text/uri-list"), Drag.UriList);
    if (!Drag.Text.isEmpty())
        Data.setText(Drag.Text);
    const QPoint Inside = Edit.rect().center();
    QDragEnterEvent Enter(Inside, Qt::CopyAction | Qt::LinkAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Edit, &Enter);
    QDropEvent Drop(QPointF(Inside), Qt::CopyAction | Qt::LinkAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Edit, &Drop);
    return Enter.isAccepted() && Drop.isAccepted();
}

TEST_F(TFileWindowTest, ADroppedLocalFileBecomesTheBoxsNameAndNothingElseDoes) {
    const struct {
        const char *What;
        TDrag Drag;
        bool Taken;
        const char *Text; // the box's text afterwards
    } Cases[] = {
        {"one file", {"file:///home/u/a%20b.bin\r\n", {}}, true, "/home/u/a b.bin"},
        {"several: the first",
         {"file:///home/u/a.bin\r\nfile:///home/u/b.bin\r\n", {}},
         true,
         "/home/u/a.bin"},
        {"with text beside",
         {"file:///home/u/a.bin\r\n", QStringLiteral("file:///home/u/a.bin")},
         true,
         "/home/u/a.bin"},
        {"a web address",
         {"https://example.org/a.bin\r\n", QStringLiteral("https://example.org/a.bin")},
         false,
         "before"},
        {"a web address first",
         {"https://example.org/a.bin\r\nfile:///home/u/a.bin\r\n", {}},
         false,
         "before"},
    };
    for (const char *Box : {"Edit1", "Edit2"})
        for (const auto &C : Cases) {
            SCOPED_TRACE(std::string(Box) + ": " + C.What);
            QLineEdit &Edit = Control<QLineEdit>(Box);
            Edit.setText(QStringLiteral("before"));
            EXPECT_EQ(DragAndDrop(Edit, C.Drag), C.Taken);
            // A name in the system's own form, as the file dialogs give it.
            EXPECT_EQ(Edit.text().toStdString(),
                      QDir::toNativeSeparators(QString::fromUtf8(C.Text)).toStdString());
        }
}

TEST_F(TFileWindowTest, FilesDroppedOnBothBoxesEncrypt) {
    WriteFile(QStringLiteral("picture.jpg"), SampleBytes(1000));
    const QString Input = QDir::current().absoluteFilePath(QStringLiteral("picture.jpg"));
    const QString Output = QDir::current().absoluteFilePath(QStringLiteral("picture.dat"));
    ASSERT_TRUE(
        DragAndDrop(Control<QLineEdit>("Edit1"), {QUrl::fromLocalFile(Input).toEncoded() + "\r\n", Input}));
    ASSERT_TRUE(
        DragAndDrop(Control<QLineEdit>("Edit2"), {QUrl::fromLocalFile(Output).toEncoded() + "\r\n", {}}));
    Click("Button3");
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    EXPECT_EQ(LogLines().front(), "Encrypting: " + QDir::toNativeSeparators(Input).toStdString());
    EXPECT_EQ(QFileInfo(Output).size(), 1052);
}

} // namespace
