#include "platform/qt/Dialogs.h"
#include "platform/qt/QtStrings.h"

#include <QDir>
#include <QFileDialog>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

namespace {

struct TSeen {
    QFileDialog::AcceptMode Mode;
    QFileDialog::FileMode FileMode;
    QFileDialog::Options Options;
    QString Title;
    QStringList Filters;
    QString Suffix;
    QString PresetName;
};

TSeen Settings(const QFileDialog &D) {
    return {D.acceptMode(),
            D.fileMode(),
            D.options(),
            D.windowTitle(),
            D.nameFilters(),
            D.defaultSuffix(),
            D.selectedFiles().value(0)};
}

TEST(TFileDialog, RemembersTheLastConfirmedNameAndKeepsQtDefaults) {
    QWidget Owner;
    TOpenDialog Open(Owner, "OpenDialog1");
    TSaveDialog Save(Owner, "SaveDialog1");
    EXPECT_EQ(Owner.findChild<TOpenDialog *>("OpenDialog1"), &Open);

    std::vector<TSeen> Seen;
    QString Answer; // empty: cancel
    TFileDialogRunner Previous = SetFileDialogRunner([&](QFileDialog &D) {
        Seen.push_back(Settings(D));
        if (Answer.isEmpty())
            return false;
        D.selectFile(Answer);
        return true;
    });

    EXPECT_FALSE(Open.Execute());
    EXPECT_TRUE(Open.FileName().empty());
    // Full names on this system; the dialog's answer comes back in the system's own form.
    const QString Chosen = QDir::temp().absoluteFilePath(QStringLiteral("chosen.jpg"));
    Answer = Chosen;
    EXPECT_TRUE(Open.Execute());
    EXPECT_EQ(ToQString(Open.FileName()), QDir::toNativeSeparators(Chosen));
    Answer.clear();
    EXPECT_FALSE(Open.Execute()); // cancel keeps the name
    EXPECT_EQ(ToQString(Open.FileName()), QDir::toNativeSeparators(Chosen));
    Answer = QDir::temp().absoluteFilePath(QStringLiteral("out.dat"));
    EXPECT_TRUE(Save.Execute());
    SetFileDialogRunner(std::move(Previous));

    ASSERT_EQ(Seen.size(), 4u);
    EXPECT_EQ(Seen[0].Mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(Seen[3].Mode, QFileDialog::AcceptSave);
    // Everything but the mode and the remembered name is as Qt sets it up.
    for (const TSeen &S : Seen) {
        QFileDialog Default;
        Default.setAcceptMode(S.Mode);
        const TSeen D = Settings(Default);
        EXPECT_EQ(S.FileMode, D.FileMode);
        EXPECT_EQ(S.Options, D.Options);
        EXPECT_EQ(S.Title, D.Title);
        EXPECT_EQ(S.Filters, D.Filters);
        EXPECT_EQ(S.Suffix, D.Suffix);
    }
    EXPECT_TRUE(Seen[2].PresetName.endsWith(QStringLiteral("chosen.jpg"))); // opened on the last name
}

} // namespace
