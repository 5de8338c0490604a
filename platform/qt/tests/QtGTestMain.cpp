// Window tests run inside the programs' own application object, on the offscreen platform unless
// the caller chose another.

#include "platform/qt/Application.h"
#include "platform/qt/Settings.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as CTest's discovery does) needs no window system.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    // On Windows the offscreen platform knows only the fonts of the folder it is given (and Wine passes
    // no QT_ variable on): the system's font folder, so the windows get the fonts they get on screen.
    if (!qEnvironmentVariableIsEmpty("WINDIR") && qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", qgetenv("WINDIR") + QByteArray("\\Fonts"));
    // Settings come from a configuration folder of this test process alone, never from the user's own
    // and never shared with a test running beside it.
    const QTemporaryDir ConfigHome;
    velmora::SetSettingsFolder(ConfigHome.path());
    velmora::TApplication Application(argv[0]);
    Application.Initialize();
    return RUN_ALL_TESTS();
}
