#include "platform/qt/Settings.h"

#include "platform/qt/MessageDisplay.h"
#include "platform/qt/QtStrings.h"

#include <QSettings>
#include <QStandardPaths>

#include <utility>

namespace velmora {

namespace {

QString &TestFolder() {
    static QString Folder;
    return Folder;
}

} // namespace

QString SettingsFileName() {
    // Looked up on every call rather than once, so that a test's own folder takes effect at once.
    const QString Config = TestFolder().isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               : TestFolder();
    return Config + QStringLiteral("/Velmora/") + ToQString(ApplicationTitle()) + QStringLiteral(".ini");
}

QString SetSettingsFolder(QString Folder) {
    return std::exchange(TestFolder(), std::move(Folder));
}

UnicodeString ReadSetting(const QString &Key, const UnicodeString &Default) {
    const QSettings Settings(SettingsFileName(), QSettings::IniFormat);
    const QVariant Value = Settings.value(Key);
    return Value.isValid() ? ToUnicodeString(Value.toString()) : Default;
}

} // namespace velmora
