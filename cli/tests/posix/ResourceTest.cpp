// Running short of what the system lends a process: descriptors, address space, locked memory. Each
// want is said as itself, in the system's words, wherever it strikes.

#include "CommandTestFixture.h"
#include "posix/ShownProgress.h"

#include "platform/NativeFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace velmora;
using namespace velmora::cli::test;

// Every limit from too few to start at all up to enough: the program either could not start (the
// dynamic loader says so before it runs), succeeds, or names the want, at the crypto library's load
// too; never another reason, nor "could not be loaded" alone.
TEST_F(CommandTest, TooFewDescriptorsOrTooLittleMemoryIsSaidAsSuch) {
    if (BuiltWithSanitizers)
        GTEST_SKIP() << "the sanitizers want descriptors and address space of their own";
    Dir.Write("plain", RandomBytes(300000, 3));
    struct TCase {
        const char *Name;
        int Resource;
        unsigned long From, To, Step;
        int Reason;
    } Cases[] = {
        {"descriptors", RLIMIT_NOFILE, 3, 14, 1, EMFILE},
        {"address space", RLIMIT_AS, 2ul << 20, 40ul << 20, 2ul << 20, ENOMEM},
    };
    for (const TCase &Case : Cases) {
        const std::string Words = native::ErrorText(Case.Reason);
        int Said = 0;
        for (unsigned long Limit = Case.From; Limit <= Case.To; Limit += Case.Step) {
            SCOPED_TRACE(std::string(Case.Name) + " limited to " + std::to_string(Limit));
            const TRun Run = RunCli({"encrypt", Dir / "plain", Dir / "out", "--password-file", Pw, "--force"},
                                    {.Limits = {{Case.Resource, Limit}}});
            if (Run.ExitCode == 127 &&
                Run.Err.find("error while loading shared libraries") != std::string::npos)
                continue;
            if (Run.ExitCode == 0)
                continue;
            ++Said;
            EXPECT_NE(Run.Err.find(": " + Words + ".\n"), std::string::npos) << Run.Err;
            EXPECT_EQ(Run.Err.find("Expected libcrypto"), std::string::npos) << Run.Err;
        }
        EXPECT_GT(Said, 0) << Case.Name << ": no limit made the program fail";
        std::filesystem::remove(Dir / "out");
    }
    // With one of the first three descriptors free, the program starts under a limit of three, and
    // then can't have a descriptor of its own beside them.
    const TRun Piped = RunCli({"encrypt", "-", Dir / "out", "--password-file", Pw},
                              {.Stdin = "some text", .StdoutNotOpen = true, .Limits = {{RLIMIT_NOFILE, 3}}});
    EXPECT_EQ(Piped.ExitCode, 4);
    EXPECT_EQ(Piped.Err, "velmora-cli: Cannot read standard input: " + native::ErrorText(EMFILE) + ".\n");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"plain", "pw"}));
}

// A password that can't be locked in memory is said once when asked for, and never otherwise.
TEST_F(CommandTest, UnlockedPasswordIsSaidOnceWhenVerbose) {
    if (BuiltWithSanitizers)
        GTEST_SKIP() << "the sanitizers take mlock for their own: it never fails";
    Dir.Write("plain", "some text");
    const std::string Note = "velmora-cli: The password's memory could not be locked, so it may be written "
                             "to swap: " +
                             native::ErrorText(EPERM) + ".\n";
    const TRunOptions NoLocking{.Limits = {{RLIMIT_MEMLOCK, 0}}};
    const TRun Verbose =
        RunCli({"encrypt", Dir / "plain", Dir / "box", "--password-file", Pw, "-v"}, NoLocking);
    EXPECT_EQ(Verbose.ExitCode, 0) << Verbose.Err;
    EXPECT_EQ(Verbose.Err, Note);
    const TRun Quiet = RunCli({"verify", Dir / "box", "--password-file", Pw}, NoLocking);
    EXPECT_EQ(Quiet.ExitCode, 0) << Quiet.Err;
    EXPECT_EQ(Quiet.Err, "");
    // With the memory locked, --verbose has nothing to say.
    const TRun Locked = RunCli({"verify", Dir / "box", "--password-file", Pw, "--verbose"});
    EXPECT_EQ(Locked.ExitCode, 0) << Locked.Err;
    EXPECT_EQ(Locked.Err, "");
}
