// A cancel signal in the middle of a large file: nothing is left behind, and an existing OUTPUT keeps
// every byte.

#include "posix/ShownProgress.h"

#include "OpenSSL3EncryptAES256.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::cli::test;
namespace fs = std::filesystem;

namespace {

// Starts the command, waits until its progress line shows the data being written, and signals it
// then: whenever the signal lands, the outcome must be the same. While it runs, the unfinished file
// has no name in the folder.
int Interrupt(const TScratchFolder &Dir, const std::vector<std::string> &Arguments, int Signal) {
    const std::vector<std::string> Before = Dir.List();
    TShownProgress Child(Arguments);
    EXPECT_TRUE(Child.WaitForData()) << "the command never began to write";
    EXPECT_EQ(Dir.List(), Before) << "an unfinished file has a name";
    Child.Signal(Signal);
    return Child.Finish();
}

// A sparse file: large without using the disk.
std::string MakeLarge(const TScratchFolder &Dir, const std::string &Name, std::uintmax_t Size) {
    const std::string Path = Dir.Write(Name, "a few real bytes at the start");
    fs::resize_file(Path, Size);
    return Path;
}

// A container of 768 MiB under "password" in Dir, long enough to decrypt for a while; its plaintext is
// not kept.
void MakeLargeContainer(const TScratchFolder &Dir, const std::string &Name) {
    const std::string In = MakeLarge(Dir, "large", std::uintmax_t{768} << 20);
    {
        velmora::TFileStream Input(In, velmora::fmOpenRead);
        velmora::TFileStream Output(Dir / Name, velmora::fmCreate);
        velmora::EncryptAES256Stream(velmora::TBytes{'p', 'a', 's', 's', 'w', 'o', 'r', 'd'}, &Input,
                                     &Output);
    }
    fs::remove(In);
}

// True once every thread of Pid sleeps: with its input all taken, it waits for more. (Which call each
// sleeps in is not to be had: the program forbids its own dumps, which hides that from its user.)
bool AllThreadsSleep(pid_t Pid) {
    std::error_code Error;
    int Threads = 0;
    for (const auto &Task : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/task", Error)) {
        std::ifstream Stat(Task.path() / "stat");
        std::string Line;
        std::getline(Stat, Line);
        const std::size_t Name = Line.rfind(')');
        if (Name == std::string::npos || Name + 2 >= Line.size() || Line[Name + 2] != 'S')
            return false;
        ++Threads;
    }
    return !Error && Threads > 0;
}

} // namespace

TEST(CancelTest, SignalDuringEncryptLeavesNothing) {
    for (const int Signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(Signal == SIGINT ? "SIGINT" : "SIGTERM");
        TScratchFolder Dir;
        const std::string Pw = Dir.Write("pw", "password\n");
        const std::string In = MakeLarge(Dir, "large", std::uintmax_t{2} << 30);
        const std::string Out = Dir.Write("out", "the old contents");
        EXPECT_EQ(Interrupt(Dir, {"encrypt", In, Out, "--force", "--password-file", Pw}, Signal), 130);
        EXPECT_EQ(FileDigest(Out), Digest("the old contents"));
        EXPECT_EQ(Dir.List(), (std::vector<std::string>{"large", "out", "pw"}));
    }
}

// No unauthenticated plaintext survives a cancelled decryption.
TEST(CancelTest, SignalDuringDecryptLeavesNothing) {
    TScratchFolder Dir;
    const std::string Pw = Dir.Write("pw", "password\n");
    MakeLargeContainer(Dir, "box");
    EXPECT_EQ(Interrupt(Dir, {"decrypt", Dir / "box", Dir / "plain", "--password-file", Pw}, SIGINT), 130);
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"box", "pw"}));
}

// Piped input that stops coming while its writer stays: a cancel ends the wait for more, wherever
// the program waits for it, and leaves nothing.
TEST(CancelTest, SignalWhilePipedInputStallsCancels) {
    for (const bool Encrypting : {true, false}) {
        SCOPED_TRACE(Encrypting ? "encrypt" : "decrypt");
        TScratchFolder Dir;
        const std::string Pw = Dir.Write("pw", "password\n");
        // More than the first chunks, far less than all: the rest never comes.
        std::string Head(600 * 1024, 'x');
        if (!Encrypting) {
            const velmora::TBytes Sealed = velmora::EncryptAES256Bytes(
                velmora::TBytes{'p', 'a', 's', 's', 'w', 'o', 'r', 'd'}, velmora::TBytes(2 << 20, 'x'));
            Head.assign(Sealed.begin(), Sealed.begin() + static_cast<std::ptrdiff_t>(Head.size()));
        }
        int Pipe[2];
        ASSERT_EQ(::pipe2(Pipe, O_CLOEXEC), 0);
        TShownProgress Child({Encrypting ? "encrypt" : "decrypt", "-", Dir / "out", "--password-file", Pw},
                             Pipe[0]);
        ::close(Pipe[0]);
        // All of it is taken: the program reads on while it waits for the rest.
        for (std::size_t Done = 0; Done < Head.size();) {
            const ssize_t Put = ::write(Pipe[1], Head.data() + Done, Head.size() - Done);
            ASSERT_GT(Put, 0);
            Done += static_cast<std::size_t>(Put);
        }
        // Signalled once it has taken every byte there is and waits for more.
        for (int Tries = 0;; ++Tries) {
            int Left = -1;
            if (::ioctl(Pipe[1], FIONREAD, &Left) == 0 && Left == 0 && AllThreadsSleep(Child.Pid()))
                break;
            ASSERT_LT(Tries, 6000) << "the command never came to wait for more input";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Child.Signal(SIGINT);
        EXPECT_EQ(Child.Finish(), 130);
        ::close(Pipe[1]);
        EXPECT_EQ(Dir.List(), (std::vector<std::string>{"pw"}));
    }
}

// Signals the program does not handle end it at once; the unfinished file goes with the process, and
// an existing OUTPUT keeps every byte.
TEST(CancelTest, UnhandledSignalsLeaveNothingEither) {
    const struct {
        int Signal;
        const char *Name;
    } Cases[] = {{SIGKILL, "SIGKILL"}, {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"}, {SIGALRM, "SIGALRM"}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TScratchFolder Dir;
        const std::string Pw = Dir.Write("pw", "password\n");
        const std::string In = MakeLarge(Dir, "large", std::uintmax_t{2} << 30);
        const std::string Out = Dir.Write("out", "the old contents");
        EXPECT_EQ(Interrupt(Dir, {"encrypt", In, Out, "--force", "--password-file", Pw}, Case.Signal),
                  128 + Case.Signal);
        EXPECT_EQ(FileDigest(Out), Digest("the old contents"));
        EXPECT_EQ(Dir.List(), (std::vector<std::string>{"large", "out", "pw"}));
    }
}

// A container altered near its end decrypts for a long while before it fails; killed on the way, it
// leaves none of that plaintext anywhere.
TEST(CancelTest, KilledDecryptOfAlteredContainerLeavesNoPlaintext) {
    TScratchFolder Dir;
    const std::string Pw = Dir.Write("pw", "password\n");
    MakeLargeContainer(Dir, "box");
    {
        // One bit of the tag changed: the data is found altered only at the very end.
        std::fstream Box(Dir / "box", std::ios::binary | std::ios::in | std::ios::out);
        Box.seekg(-1, std::ios::end);
        const char Last = static_cast<char>(Box.get());
        Box.seekp(-1, std::ios::end);
        Box.put(static_cast<char>(Last ^ 1));
    }
    EXPECT_EQ(Interrupt(Dir, {"decrypt", Dir / "box", Dir / "plain", "--password-file", Pw}, SIGKILL),
              128 + SIGKILL);
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"box", "pw"}));
}

// A file size limit (ulimit -f) is a failed write with its reason, not a signal that ends the program.
TEST(CancelTest, FileSizeLimitIsAnErrorAndLeavesNothing) {
    TScratchFolder Dir;
    const std::string Pw = Dir.Write("pw", "password\n");
    const std::string In = Dir.Write("in", RandomBytes(1 << 20, 5));
    const std::string Out = Dir.Write("out", "the old contents");
    TRunOptions Options;
    Options.FileSizeLimit = 256 * 1024;
    const TRun Run = RunCli({"encrypt", In, Out, "--force", "--password-file", Pw}, Options);
    EXPECT_EQ(Run.ExitCode, 4);
    EXPECT_EQ(Run.Err, "velmora-cli: Cannot write OUTPUT \"" + Out + "\": File too large.\n");
    EXPECT_EQ(FileDigest(Out), Digest("the old contents"));
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"in", "out", "pw"}));
}

// A FIFO as --password-file with nobody writing to it: each cancel signal ends the wait.
TEST(CancelTest, SignalWhileWaitingForAPasswordFifoCancels) {
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(Signal);
        TScratchFolder Dir;
        const std::string In = Dir.Write("plain", "some text");
        const std::string Fifo = Dir / "pw";
        ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
        const pid_t Child = StartCli({"encrypt", In, Dir / "out", "--password-file", Fifo});
        // Give it time to reach the wait; landing earlier must end it just the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(Child, Signal);
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int Status = 0;
        while (::waitpid(Child, &Status, WNOHANG) == 0 && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (::waitpid(Child, &Status, WNOHANG) == 0 && ::kill(Child, 0) == 0) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, &Status, 0);
            ADD_FAILURE() << "the signal did not end the wait";
            continue;
        }
        EXPECT_EQ(ExitStatusOf(Status), 130);
        EXPECT_EQ(Dir.List(), (std::vector<std::string>{"plain", "pw"}));
    }
}

// OUTPUT's folder renamed while the work goes on: cancelled then, nothing is left in it under its new
// name either.
TEST(CancelTest, FolderRenamedMidRunKeepsNothing) {
    TScratchFolder Dir;
    const std::string Pw = Dir.Write("pw", "password\n");
    const std::string In = MakeLarge(Dir, "large", std::uintmax_t{2} << 30);
    fs::create_directory(Dir / "folder");
    TShownProgress Child({"encrypt", In, Dir / "folder/out", "--password-file", Pw});
    ASSERT_TRUE(Child.WaitForData()) << "the command never began to write";
    fs::rename(Dir / "folder", Dir / "moved");
    // It writes on after the rename: the next redraw of its progress line comes after more data.
    EXPECT_TRUE(Child.WaitForData());
    Child.Signal(SIGINT);
    EXPECT_EQ(Child.Finish(), 130);
    EXPECT_TRUE(fs::is_empty(Dir / "moved")) << fs::directory_iterator(Dir / "moved")->path();
}
