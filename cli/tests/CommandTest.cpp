// The program as a script sees it, on every system: files, exit codes and what is printed.

#include "CommandTestFixture.h"

#include "platform/Streams.h"
#include "testsupport/SystemTexts.h"

#include <algorithm>
#include <filesystem>

using namespace velmora::cli::test;
using velmora::testing::SystemText;
using velmora::testing::TSystemFailure;
namespace fs = std::filesystem;

// A table of lengths around the library's block sizes, there and back, leaving only the results.
TEST_F(CommandTest, RoundTripLeavesOnlyTheResults) {
    for (const std::size_t Size :
         {std::size_t{0}, std::size_t{1}, std::size_t{102400}, std::size_t{307201}}) {
        SCOPED_TRACE("plaintext of " + std::to_string(Size) + " bytes");
        const std::string Plain = RandomBytes(Size, static_cast<unsigned>(Size));
        const std::string In = Dir.Write("plain", Plain);
        const TRun Enc = Encrypt(In, Dir / "box");
        ASSERT_EQ(Enc.ExitCode, 0) << Enc.Err;
        EXPECT_EQ(Enc.Out + Enc.Err, "") << "nothing is printed on success when stderr is no terminal";
        EXPECT_EQ(fs::file_size(Dir / "box"), Size + 52);

        const TRun Dec = Decrypt(Dir / "box", Dir / "back");
        ASSERT_EQ(Dec.ExitCode, 0) << Dec.Err;
        EXPECT_EQ(Dec.Out + Dec.Err, "");
        EXPECT_TRUE(FileContent(Dir / "back") == Plain);
        EXPECT_EQ(Dir.List(), (std::vector<std::string>{"back", "box", "plain", "pw"}))
            << "no temporary file left";
        fs::remove(Dir / "box");
        fs::remove(Dir / "back");
    }
}

// The same file by another name is refused whatever the command and --force; each system adds the
// names only it has (links, case).
TEST_F(CommandTest, SameFileIsRefusedByAnyName) {
    const std::string In = Dir.Write("data", "precious bytes");
    fs::create_directory(Dir / "sub");
    fs::create_hard_link(In, Dir / "hardlink");
    const std::string Outputs[] = {In, (Dir.Dir() / "sub" / ".." / "data").string(), Dir / "hardlink"};
    for (const std::string &Out : Outputs) {
        for (const char *Command : {"encrypt", "decrypt"}) {
            for (const bool Force : {false, true}) {
                SCOPED_TRACE(std::string(Command) + " onto " + Out + (Force ? " --force" : ""));
                std::vector<std::string> Args = {Command, In, Out, "--password-file", Pw};
                if (Force)
                    Args.push_back("--force");
                const TRun Run = RunCli(Args);
                EXPECT_EQ(Run.ExitCode, 1);
                EXPECT_NE(Run.Err.find("INPUT and OUTPUT are the same file."), std::string::npos) << Run.Err;
            }
        }
    }
    EXPECT_EQ(FileContent(In), "precious bytes");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"data", "hardlink", "pw", "sub"}));
}

// An existing OUTPUT is replaced only with --force, and only by a command that succeeded.
TEST_F(CommandTest, ExistingOutputIsReplacedOnlyWithForceAndOnlyOnSuccess) {
    const std::string In = Dir.Write("plain", RandomBytes(5000, 3));
    const std::string Out = Dir.Write("out", "old contents");
    const TRun Refused = Encrypt(In, Out);
    EXPECT_EQ(Refused.ExitCode, 1);
    EXPECT_NE(Refused.Err.find("already exists. Use --force to replace it."), std::string::npos)
        << Refused.Err;
    EXPECT_EQ(FileContent(Out), "old contents");

    ASSERT_EQ(Encrypt(In, Dir / "box").ExitCode, 0);
    const std::string Wrong = Dir.Write("wrong", "wrong horse\n");
    EXPECT_EQ(RunCli({"decrypt", Dir / "box", Out, "--password-file", Wrong, "--force"}).ExitCode, 2);
    EXPECT_EQ(FileContent(Out), "old contents");

    const TRun Forced = Decrypt(Dir / "box", Out, {"--force"});
    ASSERT_EQ(Forced.ExitCode, 0) << Forced.Err;
    EXPECT_TRUE(FileContent(Out) == FileContent(In));
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"box", "out", "plain", "pw", "wrong"}));
}

// An OUTPUT another program holds open (here as a window's stream holds its files) could not be
// replaced at the end, after all the work: it is refused at once, before any password is asked for
// (none could be: there is no terminal), in the system's words, and keeps its bytes.
TEST_F(CommandTest, HeldOutputIsRefusedBeforeThePassword) {
    const std::string In = Dir.Write("plain", "new plaintext");
    ASSERT_EQ(Encrypt(In, Dir / "box").ExitCode, 0);
    const std::string Out = Dir.Write("out", "old contents");
    {
        const velmora::TFileStream Holder(Out, velmora::fmOpenRead);
        for (const std::string &Input : {In, Dir / "box"}) {
            const char *Command = Input == In ? "encrypt" : "decrypt";
            SCOPED_TRACE(Command);
            const TRun Run = RunCli({Command, Input, Out, "--force"});
            EXPECT_EQ(Run.ExitCode, 4);
            EXPECT_EQ(Run.Err, "velmora-cli: Cannot write OUTPUT \"" + Out +
                                   "\": " + SystemText(TSystemFailure::SharingViolation) + ".\n");
        }
    }
    EXPECT_EQ(FileContent(Out), "old contents");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"box", "out", "plain", "pw"}));
    EXPECT_EQ(Decrypt(Dir / "box", Out, {"--force"}).ExitCode, 0) << "once let go, it is replaced";
}

// A long OUTPUT name is shortened for the hidden temporary beside it, never inside a character: a
// four-byte one (two UTF-16 units on Windows, the 100th among them) and a two-byte one at the cut.
TEST_F(CommandTest, LongNamesWithACharacterAtTheCutWork) {
    const std::string In = Dir.Write("plain", RandomBytes(3000, 8));
    const std::string Key = "\xF0\x9F\x94\x91", Accent = "\xC3\xA9";
    std::vector<std::string> Names;
    for (const std::size_t Lead : {97, 98, 99, 100})
        Names.push_back(std::string(Lead, 'a') + Key + ".vel");
    Names.push_back(std::string(99, 'a') + Accent + "b.vel");
    std::string Accents;
    for (int I = 0; I < 60; ++I)
        Accents += Accent;
    Names.push_back(Accents);
    for (const std::string &Name : Names) {
        SCOPED_TRACE(Name);
        // Replaced, so that the temporary has a hidden name on every system.
        const std::string Out = Dir.Write(Name, "old");
        const TRun Run = Encrypt(In, Out, {"--force"});
        ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
        EXPECT_EQ(std::filesystem::file_size(PathOfUtf8(Out)), 3000u + 52);
        std::vector<std::string> Left = {Name, "plain", "pw"};
        std::sort(Left.begin(), Left.end());
        EXPECT_EQ(Dir.List(), Left) << "no temporary file is left";
        std::filesystem::remove(PathOfUtf8(Out));
    }
}

// --password-fd is checked before any file is opened: otherwise INPUT would be opened as that very
// descriptor and its first line taken for the password. The writing end of a pipe is refused at once
// rather than waited on for ever.
TEST_F(CommandTest, PasswordDescriptorIsCheckedFirst) {
    Dir.Write("plain", "first line\nsecond line\n");
    ASSERT_EQ(Encrypt(Dir / "plain", Dir / "box").ExitCode, 0);
    TRunOptions WriteOnly;
    WriteOnly.Fd3WriteOnly = true;
    WriteOnly.TimeoutSeconds = 20;
    for (const char *Command : {"encrypt", "decrypt", "verify"}) {
        std::vector<std::string> Args = {Command, Dir / (Command[0] == 'e' ? "plain" : "box")};
        if (Command[0] != 'v')
            Args.push_back(Dir / "out");
        Args.insert(Args.end(), {"--password-fd", "3"});
        for (const TRunOptions &Options : {TRunOptions{}, WriteOnly}) {
            SCOPED_TRACE(std::string(Command) + (Options.Fd3WriteOnly ? ", write end" : ", not open"));
            const TRun Run = RunCli(Args, Options);
            EXPECT_EQ(Run.ExitCode, 4) << "a write-only descriptor was waited on";
            EXPECT_EQ(Run.Err.rfind("velmora-cli: Cannot read the password from descriptor 3", 0), 0u)
                << Run.Err;
        }
    }
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"box", "plain", "pw"}));
}

// A plaintext larger than GCM allows under one key is refused before the password, writing nothing.
TEST_F(CommandTest, TooLargeAnInputIsRefusedAtOnce) {
    const std::string In = Dir.Write("huge", "");
    ResizeFile(In, (std::uint64_t{1} << 36) - 31); // sparse: one byte past the largest plaintext
    const TRun Run = Encrypt(In, Dir / "box");
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Run.Err, "velmora-cli: Input is too large for AES-256-GCM (at most 68719476704 bytes).\n");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"huge", "pw"}));
}

TEST_F(CommandTest, VerifyAuthenticatesAndWritesNothing) {
    Dir.Write("plain", RandomBytes(250000, 1));
    ASSERT_EQ(Encrypt(Dir / "plain", Dir / "box").ExitCode, 0);
    const auto Before = Dir.List();
    const TRun Good = RunCli({"verify", Dir / "box", "--password-file", Pw});
    EXPECT_EQ(Good.ExitCode, 0) << Good.Err;
    EXPECT_EQ(Good.Out + Good.Err, "");

    const std::string Wrong = Dir.Write("wrong", "wrong horse\n");
    const TRun Bad = RunCli({"verify", Dir / "box", "--password-file", Wrong});
    EXPECT_EQ(Bad.ExitCode, 2);
    EXPECT_EQ(Bad.Err, "velmora-cli: " + AuthenticationFailed + "\n");
    fs::remove(Wrong);
    EXPECT_EQ(Dir.List(), Before);
}

// A wrong password leaves no output, and an existing OUTPUT keeps every byte even with --force.
TEST_F(CommandTest, WrongPasswordLeavesNothingAndKeepsExistingOutput) {
    Dir.Write("plain", RandomBytes(150000, 2));
    ASSERT_EQ(Encrypt(Dir / "plain", Dir / "box").ExitCode, 0);
    const std::string Wrong = Dir.Write("wrong", "Correct horse\n");

    const TRun Fresh = RunCli({"decrypt", Dir / "box", Dir / "out", "--password-file", Wrong});
    EXPECT_EQ(Fresh.ExitCode, 2);
    EXPECT_EQ(Fresh.Err, "velmora-cli: " + AuthenticationFailed + "\n");
    EXPECT_FALSE(fs::exists(Dir / "out"));

    const std::string Kept = Dir.Write("kept", "the old contents");
    const TRun Forced = RunCli({"decrypt", Dir / "box", Kept, "--force", "--password-file", Wrong});
    EXPECT_EQ(Forced.ExitCode, 2);
    EXPECT_EQ(FileContent(Kept), "the old contents");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"box", "kept", "plain", "pw", "wrong"}));
}

TEST_F(CommandTest, ModifiedContainerIsRefused) {
    Dir.Write("plain", RandomBytes(1000, 3));
    ASSERT_EQ(Encrypt(Dir / "plain", Dir / "box").ExitCode, 0);
    const std::string Box = FileContent(Dir / "box");
    struct TCase {
        const char *Field;
        std::size_t Offset;
        int ExitCode;
    } Cases[] = {{"magic", 3, 3}, {"salt", 8, 2}, {"IV", 30, 2}, {"ciphertext", 500, 2}, {"tag", 1051, 2}};
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Field);
        std::string Changed = Box;
        Changed[Case.Offset] = static_cast<char>(Changed[Case.Offset] ^ 0x01);
        Dir.Write("changed", Changed);
        const TRun Run = Decrypt(Dir / "changed", Dir / "out");
        EXPECT_EQ(Run.ExitCode, Case.ExitCode) << Run.Err;
        EXPECT_FALSE(fs::exists(Dir / "out"));
        // From a pipe the plaintext goes out before the tag is read, into a file that never gets a name.
        TRunOptions Piped;
        Piped.Stdin = Changed;
        const TRun FromPipe = RunCli({"decrypt", "-", Dir / "out", "--password-file", Pw}, Piped);
        EXPECT_EQ(FromPipe.ExitCode, Case.ExitCode) << FromPipe.Err;
        EXPECT_FALSE(fs::exists(Dir / "out"));
    }
}

// These fail on the file alone, by name or through a pipe: no password is asked for (there is no
// terminal and no option) and no key is derived.
TEST_F(CommandTest, NotAContainerFailsBeforeAnyPassword) {
    struct TCase {
        std::string Content;
        const char *Message;
    } Cases[] = {
        {"this is plainly no container at all, and long enough to be one",
         "Invalid AES-256-GCM file format."},
        {"KVOGCM02" + std::string(60, 'x'), "Invalid AES-256-GCM file format."},
        {"short", "Invalid AES-256-GCM file format."},
        {"KVOGCM01" + std::string(43, 'x'), "Encrypted stream is truncated."},
        {"KVOGC", "Encrypted stream is truncated."},
        {"", "Encrypted stream is truncated."},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Message + (" for " + std::to_string(Case.Content.size()) + " bytes"));
        Dir.Write("in", Case.Content);
        for (const bool Piped : {false, true}) {
            TRunOptions Options;
            if (Piped)
                Options.Stdin = Case.Content;
            for (const char *Command : {"decrypt", "verify"}) {
                SCOPED_TRACE(std::string(Command) + (Piped ? " from a pipe" : " by name"));
                std::vector<std::string> Args = {Command, Piped ? "-" : Dir / "in"};
                if (std::string(Command) == "decrypt")
                    Args.push_back(Dir / "out");
                const TRun Run = RunCli(Args, Options);
                EXPECT_EQ(Run.ExitCode, 3);
                EXPECT_EQ(Run.Err, std::string("velmora-cli: ") + Case.Message + "\n");
            }
        }
        EXPECT_FALSE(fs::exists(Dir / "out"));
    }
}

TEST_F(CommandTest, HelpVersionAndUsage) {
    const TRun Help = RunCli({"--help"});
    EXPECT_EQ(Help.ExitCode, 0);
    EXPECT_EQ(Help.Out.rfind("Usage: velmora-cli encrypt INPUT OUTPUT", 0), 0u) << Help.Out;
    EXPECT_NE(Help.Out.find("--password-fd N"), std::string::npos);
    EXPECT_EQ(Help.Err, "");

    const TRun Version = RunCli({"--version"});
    EXPECT_EQ(Version.ExitCode, 0);
    EXPECT_EQ(Version.Out.rfind("velmora-cli ", 0), 0u) << Version.Out;

    const TRun Nothing = RunCli({});
    EXPECT_EQ(Nothing.ExitCode, 1);
    EXPECT_EQ(Nothing.Out, "");
    EXPECT_NE(Nothing.Err.find("Usage:"), std::string::npos);
}

TEST_F(CommandTest, PasswordOnTheCommandLineIsImpossible) {
    Dir.Write("plain", "some text");
    const std::string Secret = "Tr0ub4dor-and-3";
    for (const auto &Option : std::vector<std::vector<std::string>>{
             {"--password", Secret}, {"--password=" + Secret}, {"-p", Secret}, {"-p" + Secret}}) {
        std::vector<std::string> Args = {"encrypt", Dir / "plain", Dir / "out"};
        Args.insert(Args.end(), Option.begin(), Option.end());
        const TRun Run = RunCli(Args);
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_TRUE((Run.Out + Run.Err).find(Secret) == std::string::npos) << "the password was repeated";
        EXPECT_NE(Run.Err.find("Passwords are never taken from the command line."), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(Dir / "out"));
}

// A folder as INPUT gets both ways to encrypt what it holds: file by file with -r, or as one archive.
TEST_F(CommandTest, FolderAsInputShowsBothWays) {
    fs::create_directory(Dir / "photos");
    const TRun Encrypting = Encrypt(Dir / "photos", Dir / "out");
    EXPECT_EQ(Encrypting.ExitCode, 4);
    EXPECT_NE(Encrypting.Err.find(
                  "is a folder. To encrypt each file in it, give -r: velmora-cli encrypt -r --to DIR"),
              std::string::npos)
        << Encrypting.Err;
    EXPECT_NE(Encrypting.Err.find("| velmora-cli encrypt - \"photos.tar.velmora\"."), std::string::npos)
        << Encrypting.Err;
    const TRun Decrypting = Decrypt(Dir / "photos", Dir / "out");
    EXPECT_EQ(Decrypting.ExitCode, 4);
    EXPECT_NE(Decrypting.Err.find("velmora-cli decrypt -r --to DIR"), std::string::npos) << Decrypting.Err;
    EXPECT_FALSE(fs::exists(Dir / "out"));
}
