// What the window does to keep the password: its process is closed to the user's other processes from
// start-up on, and the password box is wiped when the window closes.

#include "FileWindowTestSupport.h"
#include "testsupport/qt/MemoryProbe.h"
#include "testsupport/qt/PasswordBox.h"

namespace {

TEST(TFileProgramProcess, OnceStartedNoOtherProcessOfTheUserReadsItsMemory) {
    EXPECT_EQ(ProbeMemoryOf(QStringLiteral(VELMORA_MEMORY_PROBE_FROM_TESTS),
                            QStringLiteral(VELMORA_FROM_TESTS),
                            {QStringLiteral("-platform"), QStringLiteral("offscreen")}),
              0);
}

TEST_F(TFileWindowTest, ClosingTheWindowWipesThePasswordBoxsMemory) {
    ExpectClosingWipesThePasswordBox(*Form, Control<QLineEdit>("EditPassword"));
}

} // namespace
