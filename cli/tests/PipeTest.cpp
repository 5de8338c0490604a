// "-" as INPUT and OUTPUT: standard input and output, as pipes in scripts use them.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace velmora::cli::test;
namespace fs = std::filesystem;

namespace {

class PipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Pw = Dir.Write("pw", "correct horse\n");
        // A file named "-" in the program's folder is never what "-" means.
        Dir.Write("-", "a file named dash");
    }

    TRun Run(std::vector<std::string> Args, TRunOptions Options = {}) {
        Args.insert(Args.end(), {"--password-file", Pw});
        Options.Folder = Dir.Dir().string();
        return RunCli(Args, Options);
    }
    static TRunOptions Feeding(const std::string &Stdin) {
        TRunOptions Options;
        Options.Stdin = Stdin;
        return Options;
    }

    TScratchFolder Dir;
    std::string Pw;
};

} // namespace

TEST_F(PipeTest, EncryptDecryptAndVerifyThroughPipes) {
    for (const std::size_t Size : {std::size_t{0}, std::size_t{1}, std::size_t{307201}}) {
        SCOPED_TRACE(std::to_string(Size) + " bytes");
        const std::string Plain = RandomBytes(Size, static_cast<unsigned>(Size) + 3);
        const TRun Enc = Run({"encrypt", "-", "-"}, Feeding(Plain));
        ASSERT_EQ(Enc.ExitCode, 0) << Enc.Err;
        ASSERT_EQ(Enc.Out.size(), Size + 52);
        EXPECT_EQ(Enc.Out.rfind("KVOGCM01", 0), 0u);

        const TRun Verify = Run({"verify", "-"}, Feeding(Enc.Out));
        EXPECT_EQ(Verify.ExitCode, 0) << Verify.Err;
        const TRun Dec = Run({"decrypt", "-", "-"}, Feeding(Enc.Out));
        ASSERT_EQ(Dec.ExitCode, 0) << Dec.Err;
        EXPECT_TRUE(Dec.Out == Plain);

        // Files on one side, a pipe on the other.
        Dir.Write("plain", Plain);
        const TRun ToPipe = Run({"encrypt", "plain", "-"});
        ASSERT_EQ(ToPipe.ExitCode, 0) << ToPipe.Err;
        const TRun FromPipe = Run({"decrypt", "-", "back"}, Feeding(ToPipe.Out));
        ASSERT_EQ(FromPipe.ExitCode, 0) << FromPipe.Err;
        EXPECT_TRUE(FileContent(Dir / "back") == Plain);
        fs::remove(Dir / "back");
    }
    EXPECT_EQ(FileContent(Dir / "-"), "a file named dash");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"-", "plain", "pw"}));

    // "./-" names the file.
    ASSERT_EQ(Run({"encrypt", "./-", "dash.vel"}).ExitCode, 0);
    const TRun Back = Run({"decrypt", "dash.vel", "-"});
    EXPECT_EQ(Back.Out, "a file named dash");
}

// Nothing reaches standard output before the whole container proved authentic.
TEST_F(PipeTest, DecryptToStandardOutputReleasesOnlyAuthenticData) {
    const std::string Plain = RandomBytes(400000, 9);
    const std::string Box = Run({"encrypt", "-", "-"}, Feeding(Plain)).Out;
    ASSERT_EQ(Box.size(), Plain.size() + 52);
    std::string Altered = Box;
    Altered[Altered.size() - 1] = static_cast<char>(Altered.back() ^ 1);
    const std::string Wrong = Dir.Write("wrong", "Correct horse\n");
    struct TCase {
        const char *Name;
        std::string Container;
        std::string PasswordFile;
        int ExitCode;
    } Cases[] = {
        {"authentic", Box, Pw, 0}, {"altered tag", Altered, Pw, 2}, {"wrong password", Box, Wrong, 2}};
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Dir.Write("box", Case.Container);
        TRunOptions Options;
        Options.Folder = Dir.Dir().string();
        const TRun Dec = RunCli({"decrypt", "box", "-", "--password-file", Case.PasswordFile}, Options);
        EXPECT_EQ(Dec.ExitCode, Case.ExitCode) << Dec.Err;
        EXPECT_TRUE(Dec.Out == (Case.ExitCode == 0 ? Plain : "")) << Dec.Out.size() << " bytes came out";
    }
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"-", "box", "pw", "wrong"}));
}

// A reader that went away ends the job as a pipeline expects: no word, the status of SIGPIPE
// (128 + 13), and nothing left behind.
TEST_F(PipeTest, ClosedStandardOutputEndsTheJobQuietlyWith141) {
    Dir.Write("plain", RandomBytes(1 << 20, 4));
    ASSERT_EQ(Run({"encrypt", "plain", "box"}).ExitCode, 0);
    const std::string Box = FileContent(Dir / "box");
    const struct {
        std::vector<std::string> Args;
        std::optional<std::string> Stdin;
    } Cases[] = {
        {{"encrypt", "plain", "-"}, std::nullopt},
        {{"decrypt", "box", "-"}, std::nullopt},
        {{"encrypt", "-", "-"}, FileContent(Dir / "plain")}, // standard input kept in a scratch file first
        {{"decrypt", "-", "-"}, Box},
        {{"--help"}, std::nullopt},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Args[0] + " " + Case.Args.back());
        TRunOptions Options;
        Options.StdoutClosed = true;
        Options.Stdin = Case.Stdin;
        const TRun Result = Case.Args[0] == "--help" ? RunCli(Case.Args, Options) : Run(Case.Args, Options);
        EXPECT_EQ(Result.ExitCode, 141);
        EXPECT_EQ(Result.Err, "");
    }
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"-", "box", "plain", "pw"}));
}

TEST_F(PipeTest, PasswordCantComeFromStandardInputWhenTheDataDoes) {
    TRunOptions Options = Feeding("secret\nplaintext");
    Options.Folder = Dir.Dir().string();
    const TRun Result = RunCli({"encrypt", "-", "out", "--password-fd", "0"}, Options);
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_NE(Result.Err.find("descriptor 0"), std::string::npos) << Result.Err;
    EXPECT_FALSE(fs::exists(Dir / "out"));
}

// However large the stream, the program's memory stays where it is for a small one.
TEST_F(PipeTest, MemoryStaysFlatWhateverTheSize) {
    TRunOptions Options;
    Options.StdinZeros = std::size_t{384} << 20;
    Options.DiscardOut = true;
    const TRun Large = Run({"encrypt", "-", "-"}, Options);
    ASSERT_EQ(Large.ExitCode, 0) << Large.Err;
    EXPECT_EQ(Large.OutBytes, Options.StdinZeros + 52);
    Options.StdinZeros = 1 << 20;
    const TRun Small = Run({"encrypt", "-", "-"}, Options);
    ASSERT_EQ(Small.ExitCode, 0) << Small.Err;
    EXPECT_LT(Large.MaxRssKiB, Small.MaxRssKiB + 16 * 1024)
        << "peak memory " << Large.MaxRssKiB << " KiB for 384 MiB, " << Small.MaxRssKiB << " KiB for 1 MiB";
}

// "> FILE" as a shell gives it: standard output is a file, and the container goes there.
TEST_F(PipeTest, StandardOutputRedirectedToAFile) {
    const std::string Plain = RandomBytes(250000, 12);
    Dir.Write("plain", Plain);
    TRunOptions Options;
    Options.StdoutFile = Dir / "out.vel";
    const TRun Enc = Run({"encrypt", "plain", "-"}, Options);
    ASSERT_EQ(Enc.ExitCode, 0) << Enc.Err;
    EXPECT_EQ(fs::file_size(Dir / "out.vel"), Plain.size() + 52);
    Options.StdoutFile = Dir / "back";
    const TRun Dec = Run({"decrypt", "out.vel", "-"}, Options);
    ASSERT_EQ(Dec.ExitCode, 0) << Dec.Err;
    EXPECT_TRUE(FileContent(Dir / "back") == Plain);
    EXPECT_EQ(FileContent(Dir / "-"), "a file named dash");
}

// A pipe is read in one pass, both ways: with no folder for temporary files, encrypt, decrypt and
// verify from a pipe still work, and the same bytes by name give a container of the same length that
// decrypts the same. Only a decryption to standard output, whose plaintext must wait until the tag has
// authenticated it, needs that folder.
TEST_F(PipeTest, APipeIsReadInOnePassKeepingNothingOnDisk) {
    const std::string Plain = RandomBytes(3 * 102400 + 5, 21);
    TRunOptions Options = Feeding(Plain);
    // $TMPDIR names the folder on POSIX, TMP on Windows.
    Options.Environment = {"TMPDIR=" + (Dir / "missing"), "TMP=" + (Dir / "missing")};
    const TRun Enc = Run({"encrypt", "-", "box"}, Options);
    ASSERT_EQ(Enc.ExitCode, 0) << Enc.Err;
    EXPECT_EQ(fs::file_size(Dir / "box"), Plain.size() + 52);
    const TRun Dec = Run({"decrypt", "box", "-"});
    ASSERT_EQ(Dec.ExitCode, 0) << Dec.Err;
    EXPECT_TRUE(Dec.Out == Plain) << Dec.Out.size() << " bytes came out";

    Options.Stdin = FileContent(Dir / "box");
    const TRun Back = Run({"decrypt", "-", "back"}, Options);
    ASSERT_EQ(Back.ExitCode, 0) << Back.Err;
    EXPECT_TRUE(FileContent(Dir / "back") == Plain);
    const TRun Verify = Run({"verify", "-"}, Options);
    EXPECT_EQ(Verify.ExitCode, 0) << Verify.Err;

    const TRun Held = Run({"decrypt", "-", "-"}, Options);
    EXPECT_EQ(Held.ExitCode, 4);
    EXPECT_EQ(Held.Err, "velmora-cli: Cannot create a temporary file in \"" + (Dir / "missing") +
                            "\" for the decrypted data: " + NoSuchFileText() + ".\n");
    EXPECT_TRUE(Held.Out.empty());
}
