// Files the Velmora window makes open with velmora-cli and the other way round, under a password
// outside ASCII: the window is driven as a user drives it, the command run as a user runs it. And the
// command, like the window, is closed to the user's other processes.

#include "FileWindowTestSupport.h"
#include "testsupport/qt/MemoryProbe.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

const QString Password = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                           "e, \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x94\x90");

// The command's exit code, or -1 when it did not end by itself.
int RunCli(const QStringList &Arguments) {
    QProcess Cli;
    Cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/" VELMORA_CLI_FROM_TESTS), Arguments);
    if (!Cli.waitForFinished(120000) || Cli.exitStatus() != QProcess::NormalExit)
        return -1;
    return Cli.exitCode();
}

} // namespace

TEST_F(TFileWindowTest, WindowAndCommandOpenEachOthersFiles) {
    const QByteArray Original = SampleBytes(205000);
    WriteFile(QStringLiteral("plain"), Original);
    WriteFile(QStringLiteral("pw"), Password.toUtf8() + "\n");
    const QStringList PasswordFile = {QStringLiteral("--password-file"), QStringLiteral("pw"),
                                      QStringLiteral("--quiet")};

    SetText("Edit1", QStringLiteral("plain"));
    SetText("Edit2", QStringLiteral("from-window"));
    SetText("EditPassword", Password);
    Click("Button3");
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    ASSERT_EQ(RunCli(QStringList{QStringLiteral("decrypt"), QStringLiteral("from-window"),
                                 QStringLiteral("opened")} +
                     PasswordFile),
              0);
    const QByteArray Opened = ReadFile(QStringLiteral("opened"));
    EXPECT_EQ(Opened.size(), Original.size());
    EXPECT_TRUE(Opened == Original);

    ASSERT_EQ(
        RunCli(QStringList{QStringLiteral("encrypt"), QStringLiteral("plain"), QStringLiteral("from-cli")} +
               PasswordFile),
        0);
    SetText("Edit1", QStringLiteral("from-cli"));
    SetText("Edit2", QStringLiteral("back"));
    Click("Button4");
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    const QByteArray Back = ReadFile(QStringLiteral("back"));
    EXPECT_EQ(Back.size(), Original.size());
    EXPECT_TRUE(Back == Original);
}

// Waiting for its input (and so before any password), it can't be read by another process of the user.
TEST(TCliProcess, OnceStartedNoOtherProcessOfTheUserReadsItsMemory) {
    EXPECT_EQ(ProbeMemoryOf(QStringLiteral(VELMORA_MEMORY_PROBE_FROM_TESTS),
                            QStringLiteral(VELMORA_CLI_FROM_TESTS),
                            {QStringLiteral("verify"), QStringLiteral("-")}),
              0);
}
