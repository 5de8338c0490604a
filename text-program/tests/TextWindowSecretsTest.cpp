// What the window does to keep the password: its process is closed to the user's other processes from
// start-up on, the password box takes no dropped data, and it is wiped when the window closes.

#include "TextWindowTestSupport.h"
#include "testsupport/qt/MemoryProbe.h"
#include "testsupport/qt/PasswordBox.h"
#include "testsupport/qt/WindowDrops.h"

#include <QDir>
#include <QLineEdit>

namespace {

TEST(TTextProgramProcess, OnceStartedNoOtherProcessOfTheUserReadsItsMemory) {
    EXPECT_EQ(ProbeMemoryOf(QStringLiteral(VELMORA_MEMORY_PROBE_FROM_TESTS),
                            QStringLiteral(VELMORA_STRING_FROM_TESTS),
                            {QStringLiteral("-platform"), QStringLiteral("offscreen")}),
              0);
}

TEST_F(TTextWindowTest, ThePasswordBoxTakesNoDroppedData) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    QMimeData AFile, AText;
    PutFile(AFile, QDir::current().absoluteFilePath(QStringLiteral("dropped.bin")));
    AText.setText(QStringLiteral("dropped text"));
    QLineEdit &Box = Control<QLineEdit>("EditPassword");
    for (const QMimeData *Data : {&AFile, &AText}) {
        SetPassword(QStringLiteral("typed"));
        EXPECT_FALSE(DropOnWindowAt(Box, *Data));
        DropOnControl(Box, *Data);
        EXPECT_TRUE(Box.text() == QStringLiteral("typed")) << "the password box took the drop";
    }
}

TEST_F(TTextWindowTest, ClosingTheWindowWipesThePasswordBoxsMemory) {
    ExpectClosingWipesThePasswordBox(*Form, Control<QLineEdit>("EditPassword"));
}

} // namespace
