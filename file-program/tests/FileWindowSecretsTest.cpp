// What the window does to keep the password: its process is closed to the user's other processes from
// start-up on, and the password box is wiped when the window closes.

#include "FileWindowTestSupport.h"
#include "testsupport/qt/MemoryProbe.h"

#include <algorithm>

namespace {

TEST(TFileProgramProcess, OnceStartedNoOtherProcessOfTheUserReadsItsMemory) {
    EXPECT_EQ(ProbeMemoryOf(QStringLiteral(VELMORA_MEMORY_PROBE_FROM_TESTS),
                            QStringLiteral(VELMORA_FROM_TESTS),
                            {QStringLiteral("-platform"), QStringLiteral("offscreen")}),
              0);
}

TEST_F(TFileWindowTest, ClosingTheWindowWipesThePasswordBoxsMemory) {
    QLineEdit &Box = Control<QLineEdit>("EditPassword");
    Box.clear();
    Box.setFocus();
    QTest::keyClicks(&Box, QStringLiteral("typed, then deleted"));
    QTest::keyClick(&Box, Qt::Key_Backspace);
    // Shares the box's memory, and sees what the box's memory holds.
    const QString Held = Box.text();
    ASSERT_EQ(Held.size(), 18);
    Form->close();
    EXPECT_TRUE(Box.text().isEmpty());
    EXPECT_TRUE(std::all_of(Held.begin(), Held.end(), [](QChar C) { return C.unicode() == 0; }))
        << "the password is still in the box's memory";
}

} // namespace
