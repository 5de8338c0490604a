#pragma once
// Open-file and save-file dialogs with a title and filters, opening at a given name, like a dialog
// component of a form. The running of the dialog is a seam, so tests never show a native one.

#include "platform/UnicodeString.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

namespace velmora {

// Runs a configured dialog; true when the user confirmed a name. The default calls exec().
using TFileDialogRunner = std::function<bool(QFileDialog &Dialog)>;

// Installs Runner (empty restores exec()) and returns the one it replaces.
TFileDialogRunner SetFileDialogRunner(TFileDialogRunner Runner);

class TFileDialog : public QObject {
    Q_OBJECT

public:
    // Opens in FileName's folder (relative to the current one) with its name filled in and the first
    // filter that matches it chosen, "All Files" when none does; on confirmation FileName is the
    // chosen name and the result is true; on cancel nothing changes.
    bool Execute();

    const UnicodeString &FileName() const noexcept { return FFileName; }
    void SetFileName(UnicodeString Value) { FFileName = std::move(Value); }
    void SetTitle(UnicodeString Value) { FTitle = std::move(Value); }
    // Qt's form, one a line: "Velmora containers (*.velmora)"; "All Files (*)" is always added last.
    void SetFilters(QStringList Value) { FFilters = std::move(Value); }

protected:
    TFileDialog(QWidget &Owner, const char *Name, bool Save);

private:
    QWidget &FOwner;
    bool FSave;
    UnicodeString FFileName;
    UnicodeString FTitle;
    QStringList FFilters;
};

class TOpenDialog : public TFileDialog {
    Q_OBJECT

public:
    TOpenDialog(QWidget &Owner, const char *Name) : TFileDialog(Owner, Name, false) {}
};

class TSaveDialog : public TFileDialog {
    Q_OBJECT

public:
    TSaveDialog(QWidget &Owner, const char *Name) : TFileDialog(Owner, Name, true) {}
};

} // namespace velmora
