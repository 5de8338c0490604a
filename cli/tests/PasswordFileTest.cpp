// Password files as editors save them, on every system: a UTF-8 byte-order mark is refused with its
// own reason rather than taken into the password, and UTF-16 is refused as not UTF-8.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora::cli::test;

TEST(PasswordFileTest, AByteOrderMarkOrUtf16IsRefusedAndThePasswordWithoutItWorks) {
    TScratch Dir;
    const std::string Plain = Dir.Write("plain", "some text");
    const std::string Box = Dir / "box";
    ASSERT_EQ(RunCli({"encrypt", Plain, Box, "--password-file", Dir.Write("pw", "pw\r\n")}).ExitCode, 0);
    const std::string File = Dir / "bad";
    const struct {
        const char *Name;
        std::string Content;
        std::string Message;
    } Cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFpw\r\n",
         "\"" + File + "\": the password file starts with a byte-order mark; save it without one."},
        {"UTF-16LE", std::string("\xFF\xFEp\0w\0\r\0\n\0", 10), "The password is not valid UTF-8."},
        {"UTF-16BE", std::string("\xFE\xFF\0p\0w\0\r\0\n", 10), "The password is not valid UTF-8."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Dir.Write("bad", Case.Content);
        for (const std::vector<std::string> &Args :
             {std::vector<std::string>{"encrypt", Plain, Dir / "out", "--password-file", File},
              std::vector<std::string>{"verify", Box, "--password-file", File}}) {
            const TRun Run = RunCli(Args);
            EXPECT_EQ(Run.ExitCode, 1) << Args[0];
            std::string Said = Run.Err; // a line, ended as the system ends lines
            std::erase(Said, '\r');
            EXPECT_EQ(Said, "velmora-cli: " + Case.Message + "\n");
        }
    }
    // Saved without the mark, the same password opens the box.
    EXPECT_EQ(RunCli({"verify", Box, "--password-file", Dir.Write("good", "pw\n")}).ExitCode, 0);
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"bad", "box", "good", "plain", "pw"}));
}
