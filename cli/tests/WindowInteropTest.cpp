// Files made by velmora-cli open in the Velmora window and the other way round. The window's path is
// reproduced here as it stands: two file streams, open mode and create mode, and the password box's
// text as UTF-8 bytes.

#include "CliTestSupport.h"

#include "OpenSSL3EncryptAES256.h"
#include "platform/Encoding.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::cli::test;

namespace {

// Non-ASCII on purpose: both sides must agree on the UTF-8 bytes.
const UnicodeString WindowPassword = u"Gr\u00FC\u00DFe, \u4E16\u754C \U0001F510";

void WindowCommand(bool Encrypt, const std::string &InputName, const std::string &OutputName) {
    TFileStream Input(InputName, fmOpenRead);
    TFileStream Output(OutputName, fmCreate);
    const TBytes Password = TEncoding::UTF8().GetBytes(WindowPassword);
    if (Encrypt)
        EncryptAES256Stream(Password, &Input, &Output, {});
    else
        DecryptAES256Stream(Password, &Input, &Output, {});
}

std::string PasswordLine() {
    return UnicodeToUtf8(WindowPassword) + "\n";
}

} // namespace

TEST(WindowInteropTest, WindowFileDecryptsInTheCommand) {
    TScratch Dir;
    const std::string Plain = RandomBytes(205000, 11);
    Dir.Write("plain", Plain);
    WindowCommand(true, Dir / "plain", Dir / "box");

    const TRun Run =
        RunCli({"decrypt", Dir / "box", Dir / "back", "--password-fd", "3"}, {.Fd3 = PasswordLine()});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
    EXPECT_TRUE(ReadFile(Dir / "back") == Plain);
}

TEST(WindowInteropTest, CommandFileDecryptsInTheWindow) {
    TScratch Dir;
    const std::string Plain = RandomBytes(99999, 12);
    Dir.Write("plain", Plain);
    const std::string Pw = Dir.Write("pw", PasswordLine());

    const TRun Run = RunCli({"encrypt", Dir / "plain", Dir / "box", "--password-file", Pw});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
    WindowCommand(false, Dir / "box", Dir / "back");
    EXPECT_TRUE(ReadFile(Dir / "back") == Plain);
}
