// velmora-cli as a Windows program: what the system does differently from elsewhere (file identity,
// UTF-16 names and arguments, descriptors, the replace-into-place move), seen from outside.

#include "CliTestSupport.h"

#include "testsupport/SystemTexts.h"
#include "testsupport/windows/Handles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <windows.h>

using namespace velmora;
using namespace velmora::cli::test;
namespace fs = std::filesystem;

namespace {

class WindowsCommandTest : public ::testing::Test {
protected:
    void SetUp() override { Pw = Dir.Write("pw", "Correct horse\n"); }

    TScratchFolder Dir;
    std::string Pw;
};

} // namespace

TEST_F(WindowsCommandTest, RoundTripLeavesOnlyTheResultsWithTheirNames) {
    // Names no ANSI code page holds all of; they reach the program as UTF-16 arguments.
    const std::string PlainName = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC.bin";
    const std::string BoxName = "box \xF0\x9F\x94\x91.vel";
    for (const std::size_t Size : {std::size_t{0}, std::size_t{102401}}) {
        SCOPED_TRACE(std::to_string(Size) + " bytes");
        const std::string Content = RandomBytes(Size, static_cast<unsigned>(Size) + 1);
        Dir.Write(PlainName, Content);
        const TRun Encrypted = RunCli({"encrypt", Dir / PlainName, Dir / BoxName, "--password-file", Pw});
        ASSERT_EQ(Encrypted.ExitCode, 0) << Encrypted.Err;
        EXPECT_EQ(fs::file_size(PathOfUtf8(Dir / BoxName)), Size + 52);
        const TRun Decrypted = RunCli({"decrypt", Dir / BoxName, Dir / "back", "--password-file", Pw});
        ASSERT_EQ(Decrypted.ExitCode, 0) << Decrypted.Err;
        EXPECT_TRUE(FileContent(Dir / "back") == Content);
        EXPECT_EQ(Dir.List(), (std::vector<std::string>{"back", BoxName, "pw", PlainName}))
            << "no temporary file is left";
        fs::remove(PathOfUtf8(Dir / BoxName));
        fs::remove(PathOfUtf8(Dir / "back"));
    }
}

// Names differ from the file's only in case, which Windows ignores.
TEST_F(WindowsCommandTest, SameFileIsRefusedWhateverTheCase) {
    const std::string In = Dir.Write("data", "precious bytes");
    for (const char *Command : {"encrypt", "decrypt"}) {
        SCOPED_TRACE(Command);
        const TRun Run = RunCli({Command, In, Dir / "DATA", "--password-file", Pw, "--force"});
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_NE(Run.Err.find("INPUT and OUTPUT are the same file."), std::string::npos) << Run.Err;
    }
    EXPECT_EQ(FileContent(In), "precious bytes");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"data", "pw"}));
}

// Another program's handle that shares everything, as an editor may keep a file open: OUTPUT is refused
// at once in the system's words, not found at the final move, after all the work, as "Access denied".
TEST_F(WindowsCommandTest, OutputAnotherProgramHoldsIsRefusedAtOnce) {
    const std::string In = Dir.Write("plain", RandomBytes(1000, 2));
    const std::string Out = Dir.Write("out", "old contents");
    const native::TFileHandle Holder = velmora::testing::Own(::CreateFileW(
        PathOfUtf8(Out).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(Holder);
    // No password source: had the program got as far as asking, it would say there is no console.
    const TRun Run = RunCli({"encrypt", In, Out, "--force"});
    EXPECT_EQ(Run.ExitCode, 4);
    EXPECT_EQ(Run.Err, "velmora-cli: Cannot write OUTPUT \"" + Out + "\": " +
                           velmora::testing::SystemText(velmora::testing::TSystemFailure::SharingViolation) +
                           ".\n");
    EXPECT_EQ(FileContent(Out), "old contents");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"out", "plain", "pw"}));
}

TEST_F(WindowsCommandTest, PasswordFromStandardInputOrAnInheritedDescriptor) {
    const std::string In = Dir.Write("plain", RandomBytes(777, 5));
    const TRun FromStdin =
        RunCli({"encrypt", In, Dir / "box", "--password-fd", "0"}, {.Stdin = "Correct horse\r\n"});
    ASSERT_EQ(FromStdin.ExitCode, 0) << FromStdin.Err;
    // The same password by another road: "\r\n" and "\n" end the line alike.
    const TRun Verified = RunCli({"verify", Dir / "box", "--password-fd", "3"}, {.Fd3 = "Correct horse\n"});
    EXPECT_EQ(Verified.ExitCode, 0) << Verified.Err;
    EXPECT_EQ(RunCli({"verify", Dir / "box", "--password-file", Pw}).ExitCode, 0);
}

TEST_F(WindowsCommandTest, NoConsoleAndNoPasswordOptionIsAUsageError) {
    const std::string In = Dir.Write("plain", "abc");
    const TRun Run = RunCli({"encrypt", In, Dir / "box"});
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_NE(Run.Err.find("No console to ask for the password."), std::string::npos) << Run.Err;
    EXPECT_FALSE(fs::exists(PathOfUtf8(Dir / "box")));
}

TEST_F(WindowsCommandTest, StandardInputAndOutputCarryBinaryBytesUnchanged) {
    // Line breaks and Ctrl-Z are what a text-mode stream would change or stop at.
    const std::string Plain = "a\r\nb\nc\x1A" + RandomBytes(150000, 21) + "\r\n\x1A";
    const TRun Encrypted = RunCli({"encrypt", "-", "-", "--password-file", Pw}, {.Stdin = Plain});
    ASSERT_EQ(Encrypted.ExitCode, 0) << Encrypted.Err;
    ASSERT_EQ(Encrypted.Out.size(), Plain.size() + 52);
    const std::string Box = Dir.Write("box", Encrypted.Out);

    const TRun Decrypted = RunCli({"decrypt", Box, "-", "--password-file", Pw});
    ASSERT_EQ(Decrypted.ExitCode, 0) << Decrypted.Err;
    EXPECT_TRUE(Decrypted.Out == Plain);

    // Standard output that is a file: the bytes of the file equal those of the pipe.
    const TRun ToFile =
        RunCli({"decrypt", Box, "-", "--password-file", Pw}, {.StdoutFile = Dir / "redirected"});
    ASSERT_EQ(ToFile.ExitCode, 0) << ToFile.Err;
    EXPECT_TRUE(FileContent(Dir / "redirected") == Plain);

    // Nothing of an unauthentic plaintext reaches standard output.
    const std::string Wrong = Dir.Write("wrong", "wrong horse\n");
    const TRun Refused = RunCli({"decrypt", "-", "-", "--password-file", Wrong}, {.Stdin = Encrypted.Out});
    EXPECT_EQ(Refused.ExitCode, 2);
    EXPECT_EQ(Refused.OutBytes, 0u);
}

TEST_F(WindowsCommandTest, KilledMidWayLeavesNoTemporaryFile) {
    const std::string In = Dir.Write("plain", RandomBytes(64 << 20, 13));
    const std::string Out = Dir.Write("out", "old contents");
    const TChildId Child = StartCli({"encrypt", In, Out, "--password-file", Pw, "--force", "--quiet"});
    for (int Wait = 0; Wait < 400 && !HoldsUnfinishedFile(Child, Dir.Dir()); ++Wait)
        ::Sleep(10);
    ASSERT_TRUE(HoldsUnfinishedFile(Child, Dir.Dir())) << "the command never began to write";
    // No handler runs: the system itself removes the file it was told to delete when the last handle
    // closes.
    const HANDLE Process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(Child));
    ASSERT_TRUE(::TerminateProcess(Process, 9));
    ::CloseHandle(Process);
    EXPECT_EQ(FinishCli(Child), 9);
    EXPECT_EQ(FileContent(Out), "old contents");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"out", "plain", "pw"}));
}
