// Many files at once, in what POSIX gives: symbolic links and FIFOs in a folder, a file that changes
// while it is read, a cancel signal in the middle of a run, and the memory a run takes.

#include "BatchTestFixture.h"
#include "posix/ShownProgress.h"

#include <csignal>
#include <filesystem>

#include <sys/stat.h>

using namespace velmora::cli::test;
namespace fs = std::filesystem;

// Links inside a folder are not followed and, like special files, are skipped with a message; a link
// named on the command line is taken as INPUT is, but never removed in place of its file.
TEST_F(BatchTest, LinksAndSpecialFiles) {
    const TScratchFolder Tree;
    MakeTree(Tree, {{"src/a", "the file"}, {"src/sub/b", "below"}});
    fs::create_symlink("a", Tree.Dir() / "src/link");
    fs::create_directory_symlink("sub", Tree.Dir() / "src/folder-link");
    ASSERT_EQ(::mkfifo((Tree / "src/fifo").c_str(), 0600), 0);
    fs::create_directory(Tree.Dir() / "out");

    const TRun Walked = RunIn(Tree, {"encrypt", "-r", "--to", "out", "src"});
    EXPECT_EQ(Walked.ExitCode, 0) << "skipped entries are no failures";
    ExpectMessages(Walked.Err,
                   {"\"src/fifo\": skipped: not a regular file.",
                    "\"src/folder-link\": skipped: a symbolic link (links inside a folder are not followed).",
                    "\"src/link\": skipped: a symbolic link (links inside a folder are not followed)."});
    EXPECT_EQ(Files(Tree),
              (std::vector<std::string>{"out/src/a.velmora", "out/src/sub/b.velmora", "src/a", "src/fifo",
                                        "src/folder-link", "src/link", "src/sub/b"}));

    const TRun Named = RunIn(Tree, {"encrypt", "--to", "out", "src/link"});
    EXPECT_EQ(Named.ExitCode, 0) << Named.Err;
    ExpectContents(Tree, {{"out/link.velmora", "a"}}, {{"a", "the file"}});

    const TRun InPlace = RunIn(Tree, {"encrypt", "--in-place", "src/link", "src/fifo"});
    EXPECT_EQ(InPlace.ExitCode, 4);
    ExpectMessages(InPlace.Err,
                   {"\"src/link\": a symbolic link; --in-place replaces files themselves",
                    "\"src/fifo\": INPUT \"src/fifo\" is not a regular file.", "2 of 2 files failed."});
    EXPECT_TRUE(fs::is_symlink(Tree.Dir() / "src/link"));
    EXPECT_EQ(FileContent(Tree / "src/a"), "the file");
}

TEST_F(BatchTest, FileThatChangesWhileReadFailsAlone) {
    const TScratchFolder Tree;
    MakeTree(Tree, {{"a", "a file that stays as it is"}});
    const TRun Run = RunIn(Tree, {"encrypt", "--to", ".", "/proc/cpuinfo", "a"});
    EXPECT_EQ(Run.ExitCode, 4);
    ExpectMessages(
        Run.Err,
        {"\"/proc/cpuinfo\": INPUT \"/proc/cpuinfo\" changed while it was read, so nothing was written.",
         "1 of 2 files failed; the others are done."});
    EXPECT_EQ(Files(Tree), (std::vector<std::string>{"a", "a.velmora"}));
}

// Ctrl-C in the middle of a run: the files done stay done (in place: their sources gone), the one
// under way leaves nothing and keeps its source, and the summary says so.
TEST_F(BatchTest, CancelKeepsWhatIsDoneAndLeavesNothingElse) {
    const TScratchFolder Tree;
    MakeTree(Tree, {{"small1", RandomBytes(5000, 31)}, {"small2", ""}, {"small3", RandomBytes(200000, 32)}});
    // Sparse: large without using the disk; long enough to be under way when the signal comes.
    Tree.Write("large", "a few real bytes at the start");
    fs::resize_file(Tree / "large", std::uintmax_t{2} << 30);
    // Two workers: one takes the large file, the other the small ones, which end first.
    TShownProgress Child({"encrypt", "--in-place", "-j", "2", Tree / "large", Tree / "small1",
                          Tree / "small2", Tree / "small3", "--password-file", Tree / "pw"});
    ASSERT_TRUE(Child.WaitForText("3 of 4 files")) << "the small files never ended";
    ASSERT_TRUE(Child.WaitForData()) << "the large file was not under way";
    Child.Signal(SIGINT);
    EXPECT_EQ(Child.Finish(), 130);
    EXPECT_NE(
        Child.Shown().find("velmora-cli: Cancelled. 3 of 4 files done; the others were left as they were."),
        std::string::npos);
    EXPECT_EQ(Files(Tree),
              (std::vector<std::string>{"large", "small1.velmora", "small2.velmora", "small3.velmora"}));
    EXPECT_EQ(fs::file_size(Tree / "large"), std::uintmax_t{2} << 30);
    ExpectContents(Tree,
                   {{"small1.velmora", "small1"}, {"small2.velmora", "small2"}, {"small3.velmora", "small3"}},
                   {{"small1", RandomBytes(5000, 31)}, {"small2", ""}, {"small3", RandomBytes(200000, 32)}});
}

// Each worker's memory is flat, and the workers are few: the peak stays far under 64 MiB even with the
// most workers at once.
TEST_F(BatchTest, MemoryStaysBoundedWithTheMostWorkers) {
    const TScratchFolder Tree;
    std::map<std::string, std::string> Files;
    for (int I = 0; I < 40; ++I)
        Files.emplace("src/f" + std::to_string(I), RandomBytes(1 << 20, static_cast<unsigned>(I)));
    MakeTree(Tree, Files);
    fs::create_directory(Tree.Dir() / "out");
    const TRun Run = RunIn(Tree, {"encrypt", "-q", "-j", "32", "-r", "--to", "out", "src"});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the run was done, but its peak memory holds the sanitizers' own, so it is not judged";
#else
    EXPECT_LT(Run.MaxRssKiB, 48 * 1024);
#endif
}
