#pragma once
// A setting of the running program for one scope, in the test process's own configuration folder.

#include "platform/qt/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace velmora::testing {

class TScopedSetting {
public:
    TScopedSetting(const QString &Key, const QString &Value) {
        QDir().mkpath(QFileInfo(SettingsFileName()).path());
        QSettings Settings(SettingsFileName(), QSettings::IniFormat);
        Settings.setValue(Key, Value);
    }
    ~TScopedSetting() { QFile::remove(SettingsFileName()); }
    TScopedSetting(const TScopedSetting &) = delete;
    TScopedSetting &operator=(const TScopedSetting &) = delete;
};

} // namespace velmora::testing
