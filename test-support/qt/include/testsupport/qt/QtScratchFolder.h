#pragma once
// The shared scratch folder for window tests, which name their files as QStrings: path() and
// filePath() as QTemporaryDir has them, forward slashes included.

#include "testsupport/ScratchFolder.h"

#include <QDir>
#include <QString>

#include <string_view>

namespace velmora::testing {

class TQtScratchFolder {
public:
    explicit TQtScratchFolder(std::string_view Purpose = {}) : FFolder(Purpose) {}

    QString path() const {
        return QDir::fromNativeSeparators(QString::fromStdU16String(FFolder.Dir().u16string()));
    }
    QString filePath(const QString &Name) const { return QDir(path()).filePath(Name); }
    const TScratchFolder &Folder() const noexcept { return FFolder; }

private:
    TScratchFolder FFolder;
};

} // namespace velmora::testing
