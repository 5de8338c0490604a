#include "platform/qt/Dialogs.h"

#include "platform/qt/QtStrings.h"

#include <QDir>
#include <QFileDialog>
#include <QWidget>

#include <utility>

namespace velmora {

namespace {

TFileDialogRunner &CurrentRunner() {
    static TFileDialogRunner Runner;
    return Runner;
}

} // namespace

TFileDialogRunner SetFileDialogRunner(TFileDialogRunner Runner) {
    return std::exchange(CurrentRunner(), std::move(Runner));
}

TFileDialog::TFileDialog(QWidget &Owner, const char *Name, bool Save)
    : QObject(&Owner), FOwner(Owner), FSave(Save) {
    setObjectName(QString::fromLatin1(Name));
}

bool TFileDialog::Execute() {
    // Built afresh each time with Qt's defaults (no filter, title, folder or default suffix); only
    // the remembered name carries over.
    QFileDialog Dialog(&FOwner);
    Dialog.setAcceptMode(FSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!FFileName.empty())
        Dialog.selectFile(ToQString(FFileName));
    const TFileDialogRunner &Runner = CurrentRunner();
    const bool Confirmed = Runner ? Runner(Dialog) : Dialog.exec() == QDialog::Accepted;
    if (!Confirmed)
        return false;
    const QStringList Chosen = Dialog.selectedFiles();
    if (Chosen.isEmpty() || Chosen.front().isEmpty())
        return false;
    // Qt's dialogs answer with '/'; the box shows the name as the system writes it.
    FFileName = ToUnicodeString(QDir::toNativeSeparators(Chosen.front()));
    return true;
}

} // namespace velmora
