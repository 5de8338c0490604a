// A disk too small for the result: refused before any work, nothing left behind, an existing OUTPUT
// kept. A small tmpfs in a mount namespace of this test's own stands in for the full disk; without
// the right to make one the test is skipped.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::cli::test;
namespace fs = std::filesystem;

TEST(FullDiskTest, TooLittleSpaceIsRefusedAndLeavesNothing) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no right to make a mount namespace";
    TScratchFolder Dir;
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
    // From a pipe there is no size to reserve room for, so the disk fills during the work: the same
    // error, and still nothing left, for both directions.
    const std::string Container = Dir / "container";
    ASSERT_EQ(RunCli({"encrypt", In, Container, "--password-file", Pw}).ExitCode, 0);
    for (const auto &[Command, Piped] : {std::pair<std::string, std::string>{"encrypt", In},
                                         std::pair<std::string, std::string>{"decrypt", Container}}) {
        SCOPED_TRACE(Command + " from a pipe");
        TRunOptions Options;
        Options.Stdin = FileContent(Piped);
        const TRun Run = RunCli({Command, "-", Small + "/new", "--password-file", Pw}, Options);
        EXPECT_EQ(Run.ExitCode, 4);
        EXPECT_EQ(Run.Err,
                  "velmora-cli: Cannot write OUTPUT \"" + Small + "/new\": No space left on device.\n");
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

// A decryption to standard output goes into a temporary file first; when $TMPDIR is full, the temporary
// file is named as what could not be written, not standard output.
TEST(FullDiskTest, FullTemporaryFolderIsNamedAsSuch) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no right to make a mount namespace";
    TScratchFolder Dir;
    const std::string Small = Dir / "small";
    fs::create_directory(Small);
    ASSERT_EQ(::mount("tmpfs", Small.c_str(), "tmpfs", 0, "size=2m"), 0);

    const std::string Key = Dir.Write("key", "password\n");
    const std::string In = Dir.Write("in", RandomBytes(1 << 20, 7));
    ASSERT_EQ(RunCli({"encrypt", In, Dir / "container", "--password-file", Key}).ExitCode, 0);
    // Full before the program starts: the room for the plaintext is taken before the password is
    // asked for, so a folder that fills later no longer matters.
    {
        std::ofstream Filler(Small + "/filler", std::ios::binary);
        const std::string Block(64 * 1024, 'f');
        while (Filler.write(Block.data(), static_cast<std::streamsize>(Block.size())))
            Filler.flush();
    }
    TRunOptions Options;
    Options.Environment = {"TMPDIR=" + Small};
    Options.StdoutFile = Dir / "out";
    const TRun Run = RunCli({"decrypt", Dir / "container", "-", "--password-file", Key}, Options);
    EXPECT_EQ(Run.ExitCode, 4);
    EXPECT_EQ(Run.Err, "velmora-cli: Cannot keep the decrypted data in a temporary file in \"" + Small +
                           "\": No space left on device.\n");
    EXPECT_EQ(fs::file_size(Dir / "out"), 0u) << "nothing unauthenticated went out";
    ::umount(Small.c_str());
}
