// Many files at once, on every system: each form against the tree it must leave, and a run with good
// and bad files in it, whose bad ones fail alone, each with its reason, and decide the exit status.

#include "BatchTestFixture.h"

#include <algorithm>
#include <filesystem>
#include <map>

using namespace velmora::cli::test;
namespace fs = std::filesystem;

namespace {

// The tree every form starts from: files at the top, in a folder and below it, one of them empty.
const std::map<std::string, std::string> Plain = {
    {"src/a", RandomBytes(1000, 21)},
    {"src/b", ""},
    {"src/sub/c", RandomBytes(300000, 22)}, // three chunks
    {"src/sub/deeper/d", RandomBytes(77, 23)},
};

} // namespace

// Each form, and the tree it leaves: a name ending in .velmora is the container of the plain file
// named after it in Plain; every other name holds its plain bytes.
TEST_F(BatchTest, EachFormLeavesItsTree) {
    struct TCase {
        const char *Name;
        std::vector<std::string> Arguments;
        std::map<std::string, std::string> Left; // name -> the Plain file its bytes come from
    } Cases[] = {
        {"files --to a folder",
         {"encrypt", "--to", "out", "src/a", "src/sub/c"},
         {{"out/a.velmora", "src/a"}, {"out/c.velmora", "src/sub/c"}}},
        {"a folder -r --to a folder, its tree made again",
         {"encrypt", "-r", "-t", "out", "src"},
         {{"out/src/a.velmora", "src/a"},
          {"out/src/b.velmora", "src/b"},
          {"out/src/sub/c.velmora", "src/sub/c"},
          {"out/src/sub/deeper/d.velmora", "src/sub/deeper/d"}}},
        {"one worker, the folder's tree into the folder itself",
         {"encrypt", "-rj1", "--to=out", "src/sub/."},
         {{"out/c.velmora", "src/sub/c"}, {"out/deeper/d.velmora", "src/sub/deeper/d"}}},
        {"files in place",
         {"encrypt", "--in-place", "src/a", "src/b"},
         {{"src/a.velmora", "src/a"}, {"src/b.velmora", "src/b"}}},
        {"a folder in place",
         {"encrypt", "--in-place", "--recursive", "src"},
         {{"src/a.velmora", "src/a"},
          {"src/b.velmora", "src/b"},
          {"src/sub/c.velmora", "src/sub/c"},
          {"src/sub/deeper/d.velmora", "src/sub/deeper/d"}}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TScratchFolder Tree;
        MakeTree(Tree, Plain);
        fs::create_directory(Tree.Dir() / "out");
        const TRun Run = RunIn(Tree, Case.Arguments);
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
        EXPECT_EQ(Run.Out + Run.Err, "");
        // What the form did not touch is still there, as it was.
        std::map<std::string, std::string> Expected = Case.Left;
        const bool InPlace = Case.Arguments[1] == "--in-place";
        for (const auto &[Name, Bytes] : Plain)
            if (!InPlace || std::none_of(Case.Left.begin(), Case.Left.end(),
                                         [&Name = Name](const auto &Made) { return Made.second == Name; }))
                Expected.emplace(Name, Name);
        EXPECT_EQ(Files(Tree), Keys(Expected));
        ExpectContents(Tree, Expected, Plain);
    }
}

// decrypt takes every form back, and refuses a name without .velmora that it was given.
TEST_F(BatchTest, DecryptTakesEachFormBack) {
    struct TCase {
        const char *Name;
        std::vector<std::string> Arguments;
        std::map<std::string, std::string> Left; // name -> the Plain file whose bytes it must hold
    } Cases[] = {
        {"files --to a folder",
         {"decrypt", "--to", "out", "src/a.velmora", "src/sub/c.velmora"},
         {{"out/a", "src/a"}, {"out/c", "src/sub/c"}}},
        {"a folder -r --to a folder",
         {"decrypt", "-r", "--to", "out", "src"},
         {{"out/src/a", "src/a"},
          {"out/src/b", "src/b"},
          {"out/src/sub/c", "src/sub/c"},
          {"out/src/sub/deeper/d", "src/sub/deeper/d"}}},
        {"a folder in place",
         {"decrypt", "--in-place", "-r", "src"},
         {{"src/a", "src/a"},
          {"src/b", "src/b"},
          {"src/sub/c", "src/sub/c"},
          {"src/sub/deeper/d", "src/sub/deeper/d"}}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TScratchFolder Tree;
        MakeTree(Tree, Plain);
        ASSERT_EQ(RunIn(Tree, {"encrypt", "--in-place", "-r", "src"}).ExitCode, 0);
        fs::create_directory(Tree.Dir() / "out");
        const TRun Run = RunIn(Tree, Case.Arguments);
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
        EXPECT_EQ(Run.Out + Run.Err, "");
        std::map<std::string, std::string> Expected = Case.Left;
        if (Case.Arguments[1] != "--in-place")
            for (const auto &[Name, Bytes] : Plain)
                Expected.emplace(Name + ".velmora", Name);
        EXPECT_EQ(Files(Tree), Keys(Expected));
        ExpectContents(Tree, Expected, Plain);
    }
}

// Good and bad files in one run: each bad one fails alone, named with its reason, leaves nothing and
// keeps its source; the good ones are done; a summary ends the run; the worst failure is the status.
TEST_F(BatchTest, BadFilesFailAloneAndTheWorstDecidesTheStatus) {
    const TScratchFolder Tree;
    MakeTree(Tree, Plain);
    ASSERT_EQ(RunIn(Tree, {"encrypt", "--to", "src", "src/a", "src/sub/c"}).ExitCode, 0);
    std::string Altered = FileContent(Tree / "src/c.velmora");
    Altered[1000] = static_cast<char>(Altered[1000] ^ 1);
    Tree.Write("src/altered.velmora", Altered);
    Tree.Write("src/plain.velmora", "no container, but named like one; long enough to be one, too");
    fs::create_directory(Tree.Dir() / "out");

    struct TCase {
        const char *Name;
        std::vector<std::string> Arguments;
        int ExitCode;
        std::vector<std::string> Messages; // each on a line of its own, the summary last
        std::vector<std::string> Made;     // what appears
    } Cases[] = {
        {"a missing file among good ones",
         {"encrypt", "--to", "out", "src/a", "src/missing", "src/b"},
         4,
         {"\"src/missing\": Cannot open INPUT \"src/missing\": " + NoSuchFileText() + ".",
          "1 of 3 files failed; the others are done."},
         {"out/a.velmora", "out/b.velmora"}},
        {"a folder without -r",
         {"encrypt", "--to", "out", "src", "src/a"},
         1,
         {"\"src\": a folder; give -r to take the files in it and below it.",
          "1 of 2 files failed; the others are done."},
         {"out/a.velmora"}},
        {"authentication beats not-a-container beats a name without .velmora",
         {"decrypt", "--to", "out", "src/a.velmora", "src/plain.velmora", "src/altered.velmora", "src/b"},
         2,
         {"\"src/b\": the name does not end in .velmora, so there is no name to decrypt it to.",
          "\"src/plain.velmora\": Invalid AES-256-GCM file format.",
          "\"src/altered.velmora\": " + AuthenticationFailed, "3 of 4 files failed; the others are done."},
         {"out/a"}},
        {"two files for one result",
         {"encrypt", "--to", "out", "src/a", "src/sub/../a"},
         1,
         {"another FILE of this run is written to", "1 of 2 files failed; the others are done."},
         {"out/a.velmora"}},
        // The result's name is joined with the system's own separator.
        {"an existing result without --force",
         {"encrypt", "--to", "src", "src/a", "src/b"},
         1,
         {"a.velmora\" already exists. Use --force to replace it.",
          "1 of 2 files failed; the others are done."},
         {"src/b.velmora"}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::vector<std::string> Before = Files(Tree);
        const std::string OldA = FileDigest(Tree / "src/a.velmora");
        const TRun Run = RunIn(Tree, Case.Arguments);
        EXPECT_EQ(Run.ExitCode, Case.ExitCode) << Run.Err;
        ExpectMessages(Run.Err, Case.Messages);
        std::vector<std::string> Expected = Before;
        Expected.insert(Expected.end(), Case.Made.begin(), Case.Made.end());
        std::sort(Expected.begin(), Expected.end());
        EXPECT_EQ(Files(Tree), Expected);
        EXPECT_EQ(FileDigest(Tree / "src/a.velmora"), OldA) << "an existing result was replaced";
        fs::remove_all(Tree.Dir() / "out");
        fs::create_directory(Tree.Dir() / "out");
    }

    // With --force the existing result is replaced, by the container of its file.
    const TRun Forced = RunIn(Tree, {"encrypt", "--force", "--to", "src", "src/a"});
    EXPECT_EQ(Forced.ExitCode, 0) << Forced.Err;
    ExpectContents(Tree, {{"src/a.velmora", "src/a"}}, Plain);
}

// --in-place removes a file only once its result is there: never when anything about it failed.
TEST_F(BatchTest, InPlaceKeepsEveryFileWhoseWorkFailed) {
    const TScratchFolder Tree;
    MakeTree(Tree, Plain);
    Tree.Write("src/a.velmora", "an older result, which must not be replaced");
    const TRun Encrypted = RunIn(Tree, {"encrypt", "--in-place", "src/a", "src/b"});
    EXPECT_EQ(Encrypted.ExitCode, 1) << Encrypted.Err;
    EXPECT_EQ(FileContent(Tree / "src/a"), Plain.at("src/a")) << "the file of a failed result was removed";
    EXPECT_EQ(FileContent(Tree / "src/a.velmora"), "an older result, which must not be replaced");
    EXPECT_FALSE(fs::exists(Tree / "src/b"));
    ExpectContents(Tree, {{"src/b.velmora", "src/b"}}, Plain);

    // A wrong password: every container stays, nothing is made.
    ASSERT_EQ(RunIn(Tree, {"encrypt", "--in-place", "src/sub/c"}).ExitCode, 0);
    const std::vector<std::string> Before = Files(Tree);
    const std::string Wrong = Tree.Write("wrong", "wrong horse\n");
    const TRun WrongPassword =
        RunCli({"decrypt", "--in-place", "src/sub/c.velmora", "src/b.velmora", "--password-file", Wrong},
               InFolder(Tree));
    EXPECT_EQ(WrongPassword.ExitCode, 2);
    fs::remove(Wrong);
    EXPECT_EQ(Files(Tree), Before);

    // One file by two spellings is worked on once, and the other spelling is named as refused.
    const TRun Twice = RunIn(Tree, {"encrypt", "--in-place", "src/sub/deeper/d", "./src/sub/deeper/d"});
    EXPECT_EQ(Twice.ExitCode, 1);
    ExpectMessages(Twice.Err, {"\"./src/sub/deeper/d\": another FILE of this run is written to",
                               "1 of 2 files failed; the others are done."});
    EXPECT_FALSE(fs::exists(Tree / "src/sub/deeper/d"));
    ExpectContents(Tree, {{"src/sub/deeper/d.velmora", "src/sub/deeper/d"}}, Plain);
}
