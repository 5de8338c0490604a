#pragma once
// Open-file and save-file dialogs that remember the name last chosen in them, like a dialog
// component of a form. The running of the dialog is a seam, so tests never show a native one.

#include "platform/UnicodeString.h"

#include <QObject>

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
    // Opens with FileName selected (empty the first time); on confirmation FileName is the chosen
    // name and the result is true; on cancel nothing changes.
    bool Execute();

    const UnicodeString &FileName() const noexcept { return FFileName; }
    void SetFileName(UnicodeString Value) { FFileName = std::move(Value); }

protected:
    TFileDialog(QWidget &Owner, const char *Name, bool Save);

private:
    QWidget &FOwner;
    bool FSave;
    UnicodeString FFileName;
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
