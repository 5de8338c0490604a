#include "platform/qt/Dialogs.h"

#include <QByteArray>
#include <QFileDialog>
#include <QWidget>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The desktop portal refuses a process that is not dumpable, as the windows are: where Qt would take
// its dialogs from the portal, it shows its own.
TEST(TFileDialog, QtsOwnWhereTheSystemsWouldComeThroughThePortal) {
    const QByteArray Previous = qgetenv("QT_QPA_PLATFORMTHEME");
    const bool Was = qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME");
    QWidget Owner;
    TOpenDialog Open(Owner, "OpenDialog1");
    bool QtsOwn = false;
    TFileDialogRunner Runner = SetFileDialogRunner([&](QFileDialog &D) {
        QtsOwn = D.testOption(QFileDialog::DontUseNativeDialog);
        return false;
    });
    for (const char *Theme : {"", "gtk3", "xdgdesktopportal"}) {
        SCOPED_TRACE(Theme);
        qputenv("QT_QPA_PLATFORMTHEME", Theme);
        Open.Execute();
        EXPECT_EQ(QtsOwn, Theme == QByteArray("xdgdesktopportal"));
    }
    SetFileDialogRunner(std::move(Runner));
    if (Was)
        qputenv("QT_QPA_PLATFORMTHEME", Previous);
    else
        qunsetenv("QT_QPA_PLATFORMTHEME");
}

} // namespace
