// Window tests run inside the programs' own application object, on the offscreen platform unless
// the caller chose another.

#include "testsupport/qt/QtScratchFolder.h"

#include "platform/qt/Application.h"
#include "platform/qt/Settings.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QtGlobal>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as CTest's discovery does) needs no window system.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // The offscreen platform's one screen is as large as VELMORA_TEST_SCREEN says ("1600x1000"), or a
    // common desktop's 1920x1200: its own default (800 wide) is smaller than the file window.
    // In the current folder, named relative to it: a platform option ends at a ":", as in "C:\", and
    // under Wine the temporary folder lies on another drive than the tests.
    const velmora::testing::TScratchFolder ScreenConfig("screen", ".");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QByteArray Size = qEnvironmentVariableIsEmpty("VELMORA_TEST_SCREEN")
                                    ? QByteArray("1920x1200")
                                    : qgetenv("VELMORA_TEST_SCREEN");
        const QList<QByteArray> Extent = Size.split('x');
        QFile Config(QString::fromStdString((ScreenConfig.Dir() / "screen.json").generic_string()));
        if (Extent.size() != 2 || !Config.open(QIODevice::WriteOnly))
            return 2;
        Config.write(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": )" + Extent[0] +
                     R"(, "height": )" + Extent[1] +
                     R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        Config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(Config.fileName()));
    }
    // On Windows the offscreen platform knows only the fonts of the folder it is given (and Wine passes
    // no QT_ variable on): the system's font folder, so the windows get the fonts they get on screen.
    if (!qEnvironmentVariableIsEmpty("WINDIR") && qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", qgetenv("WINDIR") + QByteArray("\\Fonts"));
    // Settings come from a configuration folder of this test process alone, never from the user's own
    // and never shared with a test running beside it.
    const velmora::testing::TQtScratchFolder ConfigHome("settings");
    velmora::SetSettingsFolder(ConfigHome.path());
    velmora::TApplication Application(argc, argv);
    Application.Initialize();
    return RUN_ALL_TESTS();
}
