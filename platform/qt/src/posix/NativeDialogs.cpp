#include "../NativeDialogs.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace velmora {

// Qt takes its dialogs from the desktop portal when told to (QT_QPA_PLATFORMTHEME) and inside a
// Flatpak or Snap sandbox. The portal refuses every request of a process that is not dumpable: it
// reads /proc/PID/root to tell whether the caller is sandboxed, and that is closed. The dialog would
// end at once, as if cancelled.
bool SystemFileDialogsServeThisProcess() {
    const QByteArray Theme = qgetenv("QT_QPA_PLATFORMTHEME");
    const bool Portal = Theme.contains("xdgdesktopportal") || Theme == "flatpak" || Theme == "snap" ||
                        QFileInfo::exists(QStringLiteral("/.flatpak-info")) ||
                        qEnvironmentVariableIsSet("SNAP");
    return !Portal;
}

} // namespace velmora
