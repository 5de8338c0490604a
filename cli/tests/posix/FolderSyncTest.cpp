// When only the folder's sync after the rename fails, OUTPUT is already the new, complete file: the
// program says so with a status of its own instead of claiming the old file was kept.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace velmora::cli::test;

TEST(FolderSyncTest, AFailedFolderSyncSaysTheNewOutputIsInPlace) {
    TScratchFolder Dir;
    const std::string Pw = Dir.Write("pw", "password\n");
    const std::string In = Dir.Write("in", RandomBytes(100000, 41));
    const std::string Old = Dir.Write("old", "the old contents");
    // The sanitizers' run-time must come first otherwise; a preloaded library may come before it here.
    const char *Asan = std::getenv("ASAN_OPTIONS");
    TRunOptions Options;
    Options.Environment = {"LD_PRELOAD=" VELMORA_FAIL_FOLDER_SYNC,
                           "ASAN_OPTIONS=" + std::string(Asan ? Asan : "") + ":verify_asan_link_order=0"};
    for (const std::string &Out : {Dir / "new", Old}) {
        SCOPED_TRACE(Out);
        const TRun Run = RunCli({"encrypt", In, Out, "--force", "--password-file", Pw}, Options);
        EXPECT_EQ(Run.ExitCode, 6);
        EXPECT_EQ(Run.Err, "velmora-cli: OUTPUT \"" + Out +
                               "\" is complete and in place, but its folder could not be synced, so a power "
                               "cut may still lose the new name: Input/output error.\n");
        EXPECT_EQ(RunCli({"decrypt", Out, Dir / "back", "--force", "--password-file", Pw}).ExitCode, 0)
            << "OUTPUT is the whole container";
        EXPECT_EQ(FileDigest(Dir / "back"), FileDigest(In));
    }
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"back", "in", "new", "old", "pw"}));
}

// With many files in place, a result whose folder could not be synced is a failure of its own, and the
// file it was made from stays, as its removal could reach the disk before the result's name.
TEST(FolderSyncTest, AFailedFolderSyncKeepsTheSourceInPlace) {
    TScratchFolder Dir;
    const std::string Pw = Dir.Write("pw", "password\n");
    const std::string In = Dir.Write("in", RandomBytes(100000, 42));
    const char *Asan = std::getenv("ASAN_OPTIONS");
    TRunOptions Options;
    Options.Environment = {"LD_PRELOAD=" VELMORA_FAIL_FOLDER_SYNC,
                           "ASAN_OPTIONS=" + std::string(Asan ? Asan : "") + ":verify_asan_link_order=0"};
    const TRun Run = RunCli({"encrypt", "--in-place", In, "--password-file", Pw}, Options);
    EXPECT_EQ(Run.ExitCode, 6);
    EXPECT_EQ(Run.Err, "velmora-cli: \"" + In + "\": OUTPUT \"" + In +
                           ".velmora\" is complete and in place, but its folder could not be synced, so a "
                           "power cut may still lose the new name: Input/output error.\n"
                           "velmora-cli: 1 of 1 file failed.\n");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"in", "in.velmora", "pw"}));
    EXPECT_EQ(RunCli({"decrypt", In + ".velmora", Dir / "back", "--password-file", Pw}).ExitCode, 0);
    EXPECT_EQ(FileDigest(Dir / "back"), FileDigest(In));
}
