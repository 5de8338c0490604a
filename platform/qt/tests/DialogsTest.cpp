/*
 * Checks what a file dialog presents when it opens and which name it keeps when it ends, without
 * putting a box on the screen. A runner stands in for exec(), records the prepared QFileDialog as
 * a TSeen and then confirms or cancels according to Answer. Three runs come first: a cancelled
 * open, a confirmed open and a cancelled save. Their records are then compared, in the same order,
 * with a table of expected values.
 */
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtStrings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

namespace {

// Holds copies, because the QFileDialog they are read from is local to Execute and gone by the
// time they are compared.
struct TSeen {
    QFileDialog::AcceptMode Mode;
    QString Title;
    QStringList Filters;
    QString Filter;
    QString Folder;
    QString PresetName;
};

// value(0) gives an empty string when the dialog reports no file, where indexing the list would be
// invalid.
TSeen Settings(const QFileDialog &D) {
    return {D.acceptMode(),
            D.windowTitle(),
            D.nameFilters(),
            D.selectedNameFilter(),
            D.directory().absolutePath(),
            D.selectedFiles().value(0)};
}

TEST(TFileDialog, OpensAtTheGivenNameWithTitleAndFiltersAndTakesTheConfirmedOne) {
    QWidget Owner;
    TOpenDialog Open(Owner, "OpenDialog1");
    TSaveDialog Save(Owner, "SaveDialog1");
    EXPECT_EQ(Owner.findChild<TOpenDialog *>("OpenDialog1"), &Open);
    const QString Containers = QStringLiteral("Velmora containers (*.velmora)");
    const QString AllFiles = QStringLiteral("All Files (*)");
    for (TFileDialog *D : {static_cast<TFileDialog *>(&Open), static_cast<TFileDialog *>(&Save)}) {
        D->SetTitle(u"Pick one");
        D->SetFilters({Containers});
    }

    std::vector<TSeen> Seen;
    QString Answer; // empty: cancel
    // Answer and Seen are captured by reference, so a change to Answer between two runs changes
    // the next reply.
    TFileDialogRunner Previous = SetFileDialogRunner([&](QFileDialog &D) {
        Seen.push_back(Settings(D));
        if (Answer.isEmpty())
            return false;
        // Execute reads selectedFiles() after the runner returns, so the choice has to be made in
        // the dialog itself.
        D.selectFile(Answer);
        return true;
    });

    // A name in a folder, a relative one (from the current folder), a container, and none at all.
    const QString Folder = QDir::temp().absolutePath();
    const QString Current = QDir::currentPath();
    Open.SetFileName(ToUnicodeString(QDir::toNativeSeparators(Folder + QStringLiteral("/photo.jpg"))));
    // A cancel must leave the stored name as it was, which the next line checks.
    EXPECT_FALSE(Open.Execute());
    EXPECT_EQ(ToQString(Open.FileName()), QDir::toNativeSeparators(Folder + QStringLiteral("/photo.jpg")));
    Open.SetFileName(u"box.velmora");
    const QString Chosen = QDir::temp().absoluteFilePath(QStringLiteral("chosen.jpg"));
    Answer = Chosen;
    EXPECT_TRUE(Open.Execute());
    // The dialog's answer comes back in the system's own form.
    EXPECT_EQ(ToQString(Open.FileName()), QDir::toNativeSeparators(Chosen));
    Answer.clear();
    Save.SetFileName(u"");
    EXPECT_FALSE(Save.Execute());
    EXPECT_TRUE(Save.FileName().empty());
    // Restored before the checks below, since a failing ASSERT leaves the test at once and the
    // runner refers to locals of this test.
    SetFileDialogRunner(std::move(Previous));

    // "photo.jpg" matches no container pattern and gets all files, "box.velmora" gets the
    // container filter and, being relative, the current folder, and the empty name presets
    // nothing.
    const struct {
        QFileDialog::AcceptMode Mode;
        QString Filter, Folder, Name;
    } Expected[] = {{QFileDialog::AcceptOpen, AllFiles, Folder, QStringLiteral("photo.jpg")},
                    {QFileDialog::AcceptOpen, Containers, Current, QStringLiteral("box.velmora")},
                    {QFileDialog::AcceptSave, AllFiles, Current, QString()}};
    ASSERT_EQ(Seen.size(), std::size(Expected));
    for (std::size_t I = 0; I < Seen.size(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Seen[I].Mode, Expected[I].Mode);
        EXPECT_EQ(Seen[I].Title.toStdString(), "Pick one");
        EXPECT_EQ(Seen[I].Filters, (QStringList{Containers, AllFiles}));
        EXPECT_EQ(Seen[I].Filter.toStdString(), Expected[I].Filter.toStdString());
        // Compared as QDir, so that two spellings of one folder count as equal.
        EXPECT_EQ(QDir(Seen[I].Folder), QDir(Expected[I].Folder)) << Seen[I].Folder.toStdString();
        // With no name given, only a leftover container name is ruled out; a dialog that reports
        // its folder when nothing is selected passes too.
        if (Expected[I].Name.isEmpty())
            EXPECT_FALSE(Seen[I].PresetName.endsWith(QStringLiteral(".velmora")))
                << Seen[I].PresetName.toStdString();
        else
            EXPECT_EQ(QFileInfo(Seen[I].PresetName).fileName().toStdString(), Expected[I].Name.toStdString());
    }
}

} // namespace
