/*
 * Opens modal file dialogs and remembers the chosen name from one run to the next. Execute fills a
 * new QFileDialog from the stored title, filters and file name, passes it to the installed runner
 * or, without one, to exec(), and stores the answer only when a file was confirmed. The runner
 * sits in one slot shared by all dialogs of the process, so a replacement stays in force until the
 * former one is put back.
 */
#include "platform/qt/Dialogs.h"

#include "platform/qt/QtStrings.h"

#include "NativeDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

#include <utility>

namespace velmora {

namespace {

TFileDialogRunner &CurrentRunner() {
    static TFileDialogRunner Runner;
    return Runner;
}

// The patterns of a filter in Qt's form: "Velmora containers (*.velmora)" gives "*.velmora".
QStringList FilterPatterns(const QString &Filter) {
    // The last pair of brackets counts, so a description may hold others: "Notes (old) (*.txt
    // *.md)" gives "*.txt" and "*.md". A filter without such a pair gives no patterns and matches
    // no name.
    const qsizetype Open = Filter.lastIndexOf(QLatin1Char('('));
    const qsizetype Close = Filter.lastIndexOf(QLatin1Char(')'));
    if (Open < 0 || Close < Open)
        return {};
    return Filter.mid(Open + 1, Close - Open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
    // Built afresh each time, so that it opens where the name now points.
    QFileDialog Dialog(&FOwner);
    Dialog.setAcceptMode(FSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    Dialog.setOption(QFileDialog::DontUseNativeDialog, !SystemFileDialogsServeThisProcess());
    Dialog.setWindowTitle(ToQString(FTitle));
    const QString AllFiles = QStringLiteral("All Files (*)");
    Dialog.setNameFilters(QStringList(FFilters) << AllFiles);
    const QFileInfo Start(QDir::fromNativeSeparators(ToQString(FFileName)));
    Dialog.setDirectory(Start.absolutePath());
    QString Filter = AllFiles;
    if (!FFileName.empty()) {
        Dialog.selectFile(Start.fileName());
        // The first filter that matches wins; a name that none matches, such as "photo.jpg" among
        // container filters, leaves "All Files (*)" selected.
        for (const QString &Candidate : FFilters) {
            if (QDir::match(FilterPatterns(Candidate), Start.fileName())) {
                Filter = Candidate;
                break;
            }
        }
    }
    Dialog.selectNameFilter(Filter);
    // Held by reference, so a runner must not install another one while it is running.
    const TFileDialogRunner &Runner = CurrentRunner();
    const bool Confirmed = Runner ? Runner(Dialog) : Dialog.exec() == QDialog::Accepted;
    if (!Confirmed)
        return false;
    const QStringList Chosen = Dialog.selectedFiles();
    // An accepted dialog that names no file counts as a cancel, and FFileName keeps its old value.
    if (Chosen.isEmpty() || Chosen.front().isEmpty())
        return false;
    // Qt's dialogs answer with '/'; the box shows the name as the system writes it.
    FFileName = ToUnicodeString(QDir::toNativeSeparators(Chosen.front()));
    return true;
}

} // namespace velmora
