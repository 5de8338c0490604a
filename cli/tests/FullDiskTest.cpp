// A disk too small for the result: refused before any work, nothing left behind, an existing OUTPUT
// kept. A small tmpfs in a mount namespace of this test's own stands in for the full disk; without
// the right to make one the test is skipped.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sched.h>
#include <sys/mount.h>

using namespace velmora::cli::test;
namespace fs = std::filesystem;

TEST(FullDiskTest, TooLittleSpaceIsRefusedAndLeavesNothing) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no right to make a mount namespace";
    TScratch Dir;
    const std::string Small = Dir / "small";
    fs::create_directory(Small);
    ASSERT_EQ(::mount("tmpfs", Small.c_str(), "tmpfs", 0, "size=256k"), 0);

    const std::string Pw = Dir.Write("pw", "password\n");
    const std::string In = Dir.Write("in", RandomBytes(1 << 20, 31));
    const std::string Old = Dir.Write("small/old", "the old contents");
    for (const std::string &Out : {Small + "/new", Old}) {
        SCOPED_TRACE(Out);
        const TRun Run = RunCli({"encrypt", In, Out, "--force", "--password-file", Pw});
        EXPECT_EQ(Run.ExitCode, 4);
        EXPECT_EQ(Run.Err, "velmora-cli: Cannot write OUTPUT \"" + Out + "\": No space left on device.\n");
        EXPECT_EQ(FileDigest(Old), Digest("the old contents"));
        EXPECT_EQ(fs::directory_iterator(Small)->path().filename(), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(Small), fs::directory_iterator()), 1);
    }
    // Before any password is asked for: without a terminal or an option, the disk is still the
    // reason given.
    const TRun Unasked = RunCli({"encrypt", In, Small + "/new"});
    EXPECT_EQ(Unasked.ExitCode, 4);
    EXPECT_EQ(Unasked.Err,
              "velmora-cli: Cannot write OUTPUT \"" + Small + "/new\": No space left on device.\n");
    ::umount(Small.c_str());
}
