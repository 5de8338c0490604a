/*
 * Checks that ReadSetting takes values from the program's own file, kept outside the user's
 * configuration folder, and returns the caller's default for an absent key.
 */
#include "testsupport/qt/ScopedSetting.h"

#include "platform/qt/MessageDisplay.h"
#include "platform/qt/Settings.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace velmora;

TEST(Settings, ReadFromTheProgramsOwnFileWithADefault) {
    const QString UsersFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // An assertion, so that the test ends before TScopedSetting touches a file in the user's
    // folder.
    ASSERT_FALSE(SettingsFileName().startsWith(UsersFolder + QStringLiteral("/")))
        << "tests must never read the user's configuration";
    EXPECT_TRUE(SettingsFileName().endsWith(QStringLiteral("/Velmora/") +
                                            QString::fromStdU16String(ApplicationTitle()) +
                                            QStringLiteral(".ini")));
    EXPECT_EQ(ReadSetting(QStringLiteral("InitialPassword"), u"shipped"), u"shipped");
    {
        const velmora::testing::TScopedSetting Setting(QStringLiteral("InitialPassword"),
                                                       QStringLiteral("p\u00e4ssw\u00f6rd"));
        EXPECT_EQ(ReadSetting(QStringLiteral("InitialPassword"), u"shipped"), u"p\u00e4ssw\u00f6rd");
        // The default applies per key, even while another key is set.
        EXPECT_EQ(ReadSetting(QStringLiteral("Other"), u"shipped"), u"shipped");
    }
    // The end of the scope took the setting away again.
    EXPECT_EQ(ReadSetting(QStringLiteral("InitialPassword"), u"shipped"), u"shipped");
}
