// Drops on the whole window: a file goes to the input box wherever it lands, unless the output box
// takes it for itself; the password box and the log take no dropped data at all.

#include "FileWindowTestSupport.h"
#include "testsupport/qt/WindowDrops.h"

#include <QDir>
#include <QMimeData>

namespace {

TEST_F(TFileWindowTest, AFileDroppedAnywhereBecomesTheInputAndNothingElseIsTaken) {
    const QString File = QDir::current().absoluteFilePath(QStringLiteral("dropped.bin"));
    QMimeData AFile, AText, AWebAddress;
    PutFile(AFile, File);
    AText.setText(QStringLiteral("dropped text"));
    AWebAddress.setUrls({QUrl(QStringLiteral("https://example.org/a.bin"))});
    AWebAddress.setText(QStringLiteral("https://example.org/a.bin"));
    const QString Name = QDir::toNativeSeparators(File);
    const struct {
        const char *Target;
        const QMimeData *Data;
        bool Taken;
        const char *Input; // the input box afterwards: "name" for the file's name
    } Cases[] = {
        {"EditPassword", &AFile, true, "name"}, {"EditPassword", &AText, false, "in"},
        {"Memo1", &AFile, true, "name"},        {"Memo1", &AText, false, "in"},
        {"Memo1", &AWebAddress, false, "in"},   {"Label1", &AFile, true, "name"},
        {"Button3", &AFile, true, "name"},      {"Button3", &AText, false, "in"},
        {"ProgressBar1", &AFile, true, "name"}, {"Label3", &AWebAddress, false, "in"},
        {"Edit1", &AFile, true, "name"},        {"Edit2", &AFile, true, "in"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(std::string(C.Target) + ": " + (C.Data == &AFile ? "a file" : "not a file"));
        SetText("Edit1", QStringLiteral("in"));
        SetText("Edit2", QStringLiteral("out"));
        SetText("EditPassword", QStringLiteral("typed"));
        Control<QPlainTextEdit>("Memo1").setPlainText(QStringLiteral("a line"));
        EXPECT_EQ(DropOnWindowAt(Control<QWidget>(C.Target), *C.Data), C.Taken);
        EXPECT_EQ(Control<QLineEdit>("Edit1").text(), C.Input == std::string("name") ? Name : C.Input);
        EXPECT_EQ(Control<QLineEdit>("Edit2").text(),
                  std::string(C.Target) == "Edit2" ? Name : QStringLiteral("out"));
        EXPECT_TRUE(Control<QLineEdit>("EditPassword").text() == QStringLiteral("typed"))
            << "the password box took the drop";
        EXPECT_EQ(Control<QPlainTextEdit>("Memo1").toPlainText(), QStringLiteral("a line"));
    }
}

// Even sent to them directly, past the window, the password box and the log take nothing.
TEST_F(TFileWindowTest, ThePasswordBoxAndTheLogRefuseDataSentToThem) {
    QMimeData AFile, AText;
    PutFile(AFile, QDir::current().absoluteFilePath(QStringLiteral("dropped.bin")));
    AText.setText(QStringLiteral("dropped text"));
    SetText("EditPassword", QStringLiteral("typed"));
    for (const QMimeData *Data : {&AFile, &AText}) {
        DropOnControl(Control<QWidget>("EditPassword"), *Data);
        EXPECT_TRUE(Control<QLineEdit>("EditPassword").text() == QStringLiteral("typed"))
            << "the password box took the drop";
    }
    EXPECT_FALSE(Control<QPlainTextEdit>("Memo1").acceptDrops());
    EXPECT_FALSE(Control<QPlainTextEdit>("Memo1").viewport()->acceptDrops());
}

} // namespace
