#pragma once
// The programs' settings: values a deployment may change without a new build, such as the password a
// window starts with. They are read from the user's configuration and never written.

#include "platform/UnicodeString.h"

#include <QString>

namespace velmora {

// Where the running program's settings live: <config>/Velmora/<application title>.ini, where <config>
// is the user's configuration folder ($XDG_CONFIG_HOME, usually ~/.config; %LOCALAPPDATA% on Windows).
QString SettingsFileName();

// For tests only: <config> becomes Folder, so a test process reads a folder of its own (Windows has
// no variable that moves the configuration folder). An empty Folder restores the user's. Returns
// the folder set before.
QString SetSettingsFolder(QString Folder);

// The text of Key in the program's settings, or Default when the file or the key is absent.
UnicodeString ReadSetting(const QString &Key, const UnicodeString &Default);

} // namespace velmora
