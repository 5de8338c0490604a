// Passwords as editors save them, from a file or a descriptor, on every system: a UTF-8 byte-order mark
// is refused with its own reason rather than taken into the password, and UTF-16 is refused as not UTF-8.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace velmora::cli::test;

TEST(PasswordFileTest, AByteOrderMarkOrUtf16IsRefusedAndThePasswordWithoutItWorks) {
    TScratchFolder Dir;
    const std::string Plain = Dir.Write("plain", "some text");
    const std::string Box = Dir / "box";
    ASSERT_EQ(RunCli({"encrypt", Plain, Box, "--password-file", Dir.Write("pw", "pw\r\n")}).ExitCode, 0);
    const std::string File = Dir / "bad";
    // The same bytes from a file and from a descriptor; a mark is named with the source it came from.
    const struct {
        const char *Name;
        std::vector<std::string> Source;
        bool FromFile;
        std::string MarkSaid;
    } Sources[] = {
        {"a file", {"--password-file", File}, true, "\"" + File + "\": the password file"},
        {"a descriptor", {"--password-fd", "3"}, false, "The password from descriptor 3"},
    };
    const struct {
        const char *Name;
        std::string Content;
        std::string Message; // empty: the byte-order mark's
    } Cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFpw\r\n", ""},
        {"UTF-16LE", std::string("\xFF\xFEp\0w\0\r\0\n\0", 10), "The password is not valid UTF-8."},
        {"UTF-16BE", std::string("\xFE\xFF\0p\0w\0\r\0\n", 10), "The password is not valid UTF-8."},
    };
    for (const auto &From : Sources) {
        for (const auto &Case : Cases) {
            SCOPED_TRACE(std::string(Case.Name) + " from " + From.Name);
            Dir.Write("bad", Case.Content);
            const std::string Message =
                !Case.Message.empty()
                    ? Case.Message
                    : From.MarkSaid + " starts with a byte-order mark; save it without one.";
            for (std::vector<std::string> Args : {std::vector<std::string>{"encrypt", Plain, Dir / "out"},
                                                  std::vector<std::string>{"verify", Box}}) {
                Args.insert(Args.end(), From.Source.begin(), From.Source.end());
                const TRun Run = RunCli(
                    Args, {.Fd3 = From.FromFile ? std::nullopt : std::optional<std::string>(Case.Content)});
                EXPECT_EQ(Run.ExitCode, 1) << Args[0];
                std::string Said = Run.Err; // a line, ended as the system ends lines
                std::erase(Said, '\r');
                EXPECT_EQ(Said, "velmora-cli: " + Message + "\n");
            }
        }
    }
    // Saved without the mark, the same password opens the box.
    EXPECT_EQ(RunCli({"verify", Box, "--password-file", Dir.Write("good", "pw\n")}).ExitCode, 0);
    EXPECT_EQ(RunCli({"verify", Box, "--password-fd", "3"}, {.Fd3 = "pw\n"}).ExitCode, 0);
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"bad", "box", "good", "plain", "pw"}));
}
