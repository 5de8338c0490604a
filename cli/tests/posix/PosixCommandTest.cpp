// The program as a script sees it, in what POSIX gives: file modes, links, FIFOs, /proc and
// descriptors beyond the standard three.

#include "CommandTestFixture.h"
#include "posix/ShownProgress.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::cli::test;
namespace fs = std::filesystem;

// Every output is its owner's only, a replaced one too.
TEST_F(CommandTest, OutputIsReadableByItsOwnerOnly) {
    Dir.Write("plain", "new plaintext");
    const std::string Kept = Dir.Write("kept", "old contents");
    ASSERT_EQ(::chmod(Kept.c_str(), 0644), 0);
    ASSERT_EQ(Encrypt(Dir / "plain", Dir / "box").ExitCode, 0);
    ASSERT_EQ(Encrypt(Dir / "plain", Kept, {"--force"}).ExitCode, 0);
    for (const std::string &Name : {Dir / "box", Kept}) {
        struct stat Info {};
        ASSERT_EQ(::stat(Name.c_str(), &Info), 0);
        EXPECT_EQ(Info.st_mode & 0777, 0600u) << Name;
    }
}

// Symbolic links: the same file through a link is refused either way round, and a link as OUTPUT is
// followed, so the file it leads to is replaced and the link stays.
TEST_F(CommandTest, SymbolicLinksLeadToTheFileTheyName) {
    const std::string In = Dir.Write("data", "precious bytes");
    fs::create_symlink(In, Dir / "symlink");
    fs::create_symlink("symlink", Dir / "chain");
    fs::create_hard_link(In, Dir / "hardlink");
    struct TCase {
        std::string Input, Output;
    } Cases[] = {{In, Dir / "symlink"}, {Dir / "symlink", In}, {Dir / "hardlink", Dir / "chain"}};
    for (const TCase &Case : Cases) {
        for (const char *Command : {"encrypt", "decrypt"}) {
            SCOPED_TRACE(std::string(Command) + " " + Case.Input + " " + Case.Output);
            const TRun Run = RunCli({Command, Case.Input, Case.Output, "--password-file", Pw, "--force"});
            EXPECT_EQ(Run.ExitCode, 1);
            EXPECT_NE(Run.Err.find("INPUT and OUTPUT are the same file."), std::string::npos) << Run.Err;
        }
    }
    EXPECT_EQ(FileContent(In), "precious bytes");
    EXPECT_TRUE(fs::is_symlink(Dir / "symlink"));

    Dir.Write("plain", "new plaintext");
    ASSERT_EQ(Encrypt(Dir / "plain", Dir / "box").ExitCode, 0);
    fs::create_symlink("target", Dir / "link");
    Dir.Write("target", "old target");
    ASSERT_EQ(Decrypt(Dir / "box", Dir / "link", {"--force"}).ExitCode, 0);
    EXPECT_TRUE(fs::is_symlink(Dir / "link"));
    EXPECT_EQ(FileContent(Dir / "target"), "new plaintext");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"box", "chain", "data", "hardlink", "link", "plain", "pw",
                                                    "symlink", "target"}));
}

TEST_F(CommandTest, PasswordInputIsChecked) {
    Dir.Write("plain", "some text");
    struct TCase {
        std::string Content;
        const char *Message;
    } Cases[] = {
        {"\n", "Password must not be empty."},
        {"", "Password must not be empty."},
        {"caf\xE9\n", "The password is not valid UTF-8."},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Message);
        const std::string File = Dir.Write("bad", Case.Content);
        const TRun Run = RunCli({"encrypt", Dir / "plain", Dir / "out", "--password-file", File});
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_EQ(Run.Err, std::string("velmora-cli: ") + Case.Message + "\n");
        EXPECT_FALSE(fs::exists(Dir / "out"));
    }

    const TRun NoTerminal = RunCli({"encrypt", Dir / "plain", Dir / "out"});
    EXPECT_EQ(NoTerminal.ExitCode, 1);
    EXPECT_NE(NoTerminal.Err.find("No terminal to ask for the password."), std::string::npos)
        << NoTerminal.Err;

    const TRun MissingFile = RunCli({"encrypt", Dir / "plain", Dir / "out", "--password-file", Dir / "nope"});
    EXPECT_EQ(MissingFile.ExitCode, 4);
    const TRun ClosedFd = RunCli({"encrypt", Dir / "plain", Dir / "out", "--password-fd", "9"});
    EXPECT_EQ(ClosedFd.ExitCode, 4);
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"bad", "plain", "pw"}));
}

TEST_F(CommandTest, FileProblemsExitWithFour) {
    Dir.Write("plain", "some text");
    fs::create_directory(Dir / "folder");
    const std::vector<std::vector<std::string>> Cases = {
        {"encrypt", Dir / "missing", Dir / "out"},
        {"encrypt", Dir / "folder", Dir / "out"},
        {"encrypt", "/dev/null", Dir / "out"},
        {"encrypt", Dir / "plain", Dir / "no-such-folder/out"},
        {"encrypt", Dir / "plain", Dir / "folder", "--force"},
        {"encrypt", Dir / "plain", Dir / "folder/"},
        {"decrypt", Dir / "missing", Dir / "out"},
        {"verify", Dir / "missing"},
    };
    for (auto Args : Cases) {
        SCOPED_TRACE(Args[0] + " " + Args[1] + " " + (Args.size() > 2 ? Args[2] : ""));
        // No password option: each must fail on its files before it would ask for one.
        const TRun Run = RunCli(Args);
        EXPECT_EQ(Run.ExitCode, 4) << Run.Err;
    }
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"folder", "plain", "pw"}));
    EXPECT_TRUE(fs::is_empty(Dir / "folder"));
}

// --password-fd is checked before any file is opened: otherwise INPUT would be opened as that very
// descriptor and its first line taken for the password. The writing end of a pipe is refused at once
// rather than waited on for ever.
// The system's words for a descriptor that is not open, and for the writing end of a pipe.
TEST_F(CommandTest, PasswordDescriptorRefusalsSayWhy) {
    Dir.Write("plain", "first line\nsecond line\n");
    const TRun Closed = RunCli({"encrypt", Dir / "plain", Dir / "out", "--password-fd", "3"});
    EXPECT_EQ(Closed.Err, "velmora-cli: Cannot read the password from descriptor 3: Bad file descriptor.\n");
    TRunOptions WriteOnly;
    WriteOnly.Fd3WriteOnly = true;
    const TRun Writing = RunCli({"encrypt", Dir / "plain", Dir / "out", "--password-fd", "3"}, WriteOnly);
    EXPECT_NE(Writing.Err.find("open for writing only"), std::string::npos) << Writing.Err;
}

// A file whose size is not what it says, or that changes while it is read, gives no container: the
// input is checked at its end after the last chunk, and nothing is left.
TEST_F(CommandTest, InputThatChangesOrLiesAboutItsSizeWritesNothing) {
    const TRun Proc = Encrypt("/proc/cpuinfo", Dir / "out");
    EXPECT_EQ(Proc.ExitCode, 4);
    EXPECT_EQ(Proc.Err,
              "velmora-cli: INPUT \"/proc/cpuinfo\" changed while it was read, so nothing was written. "
              "Try again once it is complete.\n");

    // Bytes appended while the password is awaited: the password comes through a FIFO only after
    // the program holds INPUT open and the bytes are in.
    const std::string In = Dir.Write("growing", RandomBytes(300000, 6));
    const std::string Fifo = Dir / "pw-fifo";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    const pid_t Child = StartCli({"encrypt", In, Dir / "out", "--password-file", Fifo});
    const int Typed = OpenWhenRead(Fifo, Child);
    EXPECT_GE(Typed, 0) << "it never came to read the password";
    std::ofstream(In, std::ios::binary | std::ios::app) << "appended while the password was typed";
    if (Typed >= 0) {
        const std::string Line = "correct horse\n";
        EXPECT_EQ(::write(Typed, Line.data(), Line.size()), static_cast<ssize_t>(Line.size()));
        ::close(Typed);
    }
    const TRunOptions Guard;
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(Guard.TimeoutSeconds);
    int Status = 0;
    while (::waitpid(Child, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > End) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, &Status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ExitStatusOf(Status), 4);
    fs::remove(Fifo);
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"growing", "pw"}));
}

// A read that fails names the file and the system's reason.
TEST_F(CommandTest, ReadErrorNamesFileAndReason) {
    // Its size says 0, and reading from its start fails: address 0 is not mapped. A process that
    // forbids dumps of itself may not even open it unless it runs as root (that is the system's call,
    // not the program's); either way the message names the file and the system's reason.
    const TRun Run = Encrypt("/proc/self/mem", Dir / "out");
    EXPECT_EQ(Run.ExitCode, 4);
    EXPECT_TRUE(Run.Err == "velmora-cli: Cannot read INPUT \"/proc/self/mem\": Input/output error.\n" ||
                Run.Err == "velmora-cli: Cannot open INPUT \"/proc/self/mem\": Permission denied.\n")
        << Run.Err;
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"pw"}));
}

// The first read of a container, before any password, names what could not be read and why.
TEST_F(CommandTest, FailedFirstReadOfAContainerNamesFileAndReason) {
    const std::string Container = Dir.Write("container", std::string("KVOGCM01") + std::string(100, 'x'));
    for (const char *Command : {"decrypt", "verify"}) {
        SCOPED_TRACE(Command);
        std::vector<std::string> Arguments{Command, "-"};
        if (std::string(Command) == "decrypt")
            Arguments.push_back(Dir / "out");
        Arguments.insert(Arguments.end(), {"--password-file", Dir / "pw"});
        TRunOptions Options;
        Options.StdinWriteOnly = Container;
        const TRun Run = RunCli(Arguments, Options);
        EXPECT_EQ(Run.ExitCode, 4);
        EXPECT_EQ(Run.Err, "velmora-cli: Cannot read standard input: Bad file descriptor.\n");
        EXPECT_EQ(Dir.List(), (std::vector<std::string>{"container", "pw"}));
    }
}

// The shell's own pipe: "| head -c 10" takes ten bytes and leaves, and the program ends as a pipeline
// expects, with the status of SIGPIPE and no word.
TEST_F(CommandTest, ReaderThatTakesAFewBytesAndLeavesEndsTheJobQuietly) {
    Dir.Write("plain", RandomBytes(1 << 20, 4));
    ASSERT_EQ(Encrypt(Dir / "plain", Dir / "box").ExitCode, 0);
    const std::string Command = "cd '" + Dir.Dir().string() + "' && '" + CliPath() +
                                "' decrypt box - --password-file pw 2>err | head -c 10 >/dev/null;"
                                " echo \"${PIPESTATUS[0]}\"; cat err";
    std::string Quoted = "'";
    for (const char C : Command)
        Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    Quoted += "'";
    std::string Said;
    if (FILE *Shell = ::popen(("bash -c " + Quoted).c_str(), "r")) {
        char Buffer[256];
        while (std::fgets(Buffer, sizeof Buffer, Shell))
            Said += Buffer;
        ::pclose(Shell);
    }
    EXPECT_EQ(Said, "141\n");
    fs::remove(Dir / "err");
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"box", "plain", "pw"}));
}
