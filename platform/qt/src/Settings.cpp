#include "platform/qt/Settings.h"

#include "platform/qt/MessageDisplay.h"
#include "platform/qt/QtStrings.h"

#include <QSettings>
#include <QStandardPaths>

namespace velmora {

QString SettingsFileName() {
    // Looked up on every call rather than once, so that tests in Qt's test mode read their own folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Velmora/") +
           ToQString(ApplicationTitle()) + QStringLiteral(".ini");
}

UnicodeString ReadSetting(const QString &Key, const UnicodeString &Default) {
    const QSettings Settings(SettingsFileName(), QSettings::IniFormat);
    const QVariant Value = Settings.value(Key);
    return Value.isValid() ? ToUnicodeString(Value.toString()) : Default;
}

} // namespace velmora
