// The password typed on a terminal: a pseudo-terminal stands in for the user's.

#include "CliTestSupport.h"
#include "posix/ShownProgress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace velmora::cli::test;
namespace fs = std::filesystem;

namespace {

// A hang guard only: nothing here is timed.
constexpr auto Patience = std::chrono::seconds(60);

// Runs the program on the slave side of a pseudo-terminal while the test plays the user on the
// master side. Output reaches FTranscript only through Read, which WaitFor and Finish drive by way
// of Pump, so nothing is collected between those calls. A test waits for a prompt before typing
// the answer, then calls Finish for the exit status, and only after that looks at the whole
// transcript or at the echo setting.
class TTerminalSession {
public:
    // Environment: "NAME=VALUE" set, "NAME" unset, for the program only; Limits as TRunOptions has them.
    explicit TTerminalSession(const std::vector<std::string> &Arguments,
                              const std::vector<std::string> &Environment = {},
                              const std::vector<std::pair<int, unsigned long>> &Limits = {}) {
        if (::openpty(&FMaster, &FSlave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        // execv wants a null-terminated array of char pointers. The array only borrows the strings
        // of Arguments, which outlive the fork; the child execs from its own copy of that memory.
        std::vector<char *> Argv;
        Argv.push_back(const_cast<char *>(CliPath().c_str()));
        for (const std::string &A : Arguments)
            Argv.push_back(const_cast<char *>(A.c_str()));
        Argv.push_back(nullptr);
        FChild = ::fork();
        if (FChild == 0) {
            // As a shell starts a foreground command: signals a background runner of the tests ignores
            // (a non-interactive shell ignores SIGINT for its "&" jobs) are back to their defaults.
            for (const int Signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
                ::signal(Signal, SIG_DFL);
            for (const std::string &Entry : Environment) {
                // "TERM=dumb" has its '=' at index 4, so the name is the first four characters and
                // the value starts at index 5. A bare "TERM" has none and is removed from the
                // environment.
                const auto Equals = Entry.find('=');
                if (Equals == std::string::npos)
                    ::unsetenv(Entry.c_str());
                else
                    ::setenv(Entry.substr(0, Equals).c_str(), Entry.c_str() + Equals + 1, 1);
            }
            // Limits set here survive execv, so the program runs under them from its start, while
            // the test process keeps its own.
            ApplyLimits(Limits);
            // The pseudo-terminal becomes the child's controlling terminal and all three streams.
            ::setsid();
            ::ioctl(FSlave, TIOCSCTTY, 0);
            ::dup2(FSlave, 0);
            ::dup2(FSlave, 1);
            ::dup2(FSlave, 2);
            ::close(FMaster);
            // Had the slave itself been descriptor 0, 1 or 2, closing it would take away one of
            // the streams just set up.
            if (FSlave > 2)
                ::close(FSlave);
            ::execv(Argv[0], Argv.data());
            ::_exit(127);
        }
        // The test keeps its own end of the slave open, so the terminal's settings can be read after
        // the child is gone.
    }
    // An ASSERT that leaves a test early still ends and reaps the child here. Once FExited is set
    // the pid has been waited for and may belong to another process, so it is not signalled.
    ~TTerminalSession() {
        if (FChild > 0 && !FExited) {
            ::kill(FChild, SIGKILL);
            ::waitpid(FChild, nullptr, 0);
        }
        ::close(FMaster);
        ::close(FSlave);
    }

    // Waits until Text has appeared since the last wait.
    bool WaitFor(const std::string &Text) {
        const auto Deadline = std::chrono::steady_clock::now() + Patience;
        // The search runs over the gathered transcript, so a prompt split between two reads is
        // still found. Each round waits in poll for up to 50 ms when nothing comes, so the loop
        // does not spin.
        while (FTranscript.find(Text, FSeen) == std::string::npos) {
            if (std::chrono::steady_clock::now() > Deadline || !Pump())
                return false;
        }
        // The next wait starts behind this match: "Password: " found at offset 0 moves FSeen to
        // 10, and the same prompt can't satisfy a second wait.
        FSeen = FTranscript.find(Text, FSeen) + Text.size();
        return true;
    }

    // ASSERT_EQ returns from this method only: a short or failed write marks the test as failed,
    // but the test's body goes on.
    void Type(const std::string &Keys) {
        ASSERT_EQ(::write(FMaster, Keys.data(), Keys.size()), static_cast<ssize_t>(Keys.size()));
    }

    int Finish() {
        const auto Deadline = std::chrono::steady_clock::now() + Patience;
        // Pump's result is not needed here, since only a reaped child or the deadline ends the
        // loop. At the deadline the result is -1 and the destructor kills the child.
        while (!FExited && std::chrono::steady_clock::now() < Deadline)
            Pump();
        // The terminal may still hold output after the child is reaped; this reads until a poll
        // finds nothing more.
        while (Read()) {
        }
        return FExited ? ExitStatusOf(FStatus) : -1;
    }

    bool EchoIsOn() const {
        // Zeroed first, so if tcgetattr fills nothing in, echo counts as off and the tests that
        // expect it on fail.
        termios Settings{};
        ::tcgetattr(FSlave, &Settings);
        return (Settings.c_lflag & ECHO) != 0;
    }

    const std::string &Transcript() const noexcept { return FTranscript; }

private:
    // False covers a quiet 50 ms, an error and an end alike, so it never means by itself that the
    // child is gone. The test's own open slave keeps the master from reporting a hang-up, which is
    // why Pump asks waitpid.
    bool Read() {
        pollfd Wait{FMaster, POLLIN, 0};
        if (::poll(&Wait, 1, 50) <= 0)
            return false;
        char Buffer[4096];
        const ssize_t Got = ::read(FMaster, Buffer, sizeof Buffer);
        if (Got <= 0)
            return false;
        FTranscript.append(Buffer, static_cast<std::size_t>(Got));
        return true;
    }
    // Reads what is there; false once the child has exited and nothing more came.
    bool Pump() {
        if (Read())
            return true;
        if (!FExited && ::waitpid(FChild, &FStatus, WNOHANG) == FChild)
            FExited = true;
        // A running child gives true even when nothing came. After its exit, one more Read catches
        // what it wrote between the empty read above and its end.
        return !FExited || Read();
    }

    int FMaster = -1;
    int FSlave = -1;
    pid_t FChild = -1;
    bool FExited = false;
    // The raw status from waitpid, meaningful only once FExited is set; Finish turns it into an
    // exit status.
    int FStatus = 0;
    std::string FTranscript;
    std::size_t FSeen = 0;
};

// The accented letters are two UTF-8 bytes each, so the prompt is tried with more than ASCII.
const std::string Secret = "Kestrel-7-\xC3\xA9t\xC3\xA9";

} // namespace

// Two password buffers on an encryption typed twice, neither of them locked: said once.
TEST(TerminalTest, UnlockedPasswordIsSaidOnceForBothEntries) {
    if (BuiltWithSanitizers)
        GTEST_SKIP() << "the sanitizers take mlock for their own: it never fails";
    TScratchFolder Dir;
    Dir.Write("plain", "text");
    TTerminalSession Session({"encrypt", Dir / "plain", Dir / "box", "--verbose", "--quiet"}, {},
                             {{RLIMIT_MEMLOCK, 0}});
    ASSERT_TRUE(Session.WaitFor("Password: ")) << Session.Transcript();
    Session.Type(Secret + "\n");
    ASSERT_TRUE(Session.WaitFor("Repeat the password: ")) << Session.Transcript();
    Session.Type(Secret + "\n");
    EXPECT_EQ(Session.Finish(), 0) << Session.Transcript();
    const std::string &Shown = Session.Transcript();
    const std::string Note = "could not be locked";
    const std::size_t First = Shown.find(Note);
    EXPECT_NE(First, std::string::npos) << Shown;
    // If the note never came, First is npos and First + 1 wraps to 0; the search then finds
    // nothing again, and only the expectation above fails.
    EXPECT_EQ(Shown.find(Note, First + 1), std::string::npos) << Shown;
}

TEST(TerminalTest, AsksTwiceWithoutEchoOnEncryptAndOnceOnDecrypt) {
    TScratchFolder Dir;
    const std::string Plain = RandomBytes(300000, 21);
    Dir.Write("plain", Plain);
    {
        TTerminalSession Session({"encrypt", Dir / "plain", Dir / "box"});
        ASSERT_TRUE(Session.WaitFor("Password: ")) << Session.Transcript();
        Session.Type(Secret + "\n");
        ASSERT_TRUE(Session.WaitFor("Repeat the password: ")) << Session.Transcript();
        Session.Type(Secret + "\n");
        EXPECT_EQ(Session.Finish(), 0);
        EXPECT_TRUE(Session.Transcript().find(Secret) == std::string::npos) << "the password was echoed";
        EXPECT_NE(Session.Transcript().find("Encrypting: deriving the key"), std::string::npos)
            << "progress is shown on a terminal";
        EXPECT_TRUE(Session.EchoIsOn());
    }
    {
        TTerminalSession Session({"decrypt", Dir / "box", Dir / "back", "--quiet"});
        ASSERT_TRUE(Session.WaitFor("Password: "));
        Session.Type(Secret + "\n");
        EXPECT_EQ(Session.Finish(), 0);
        EXPECT_TRUE(Session.Transcript().find(Secret) == std::string::npos) << "the password was echoed";
        EXPECT_EQ(Session.Transcript().find("Decrypting"), std::string::npos) << "--quiet shows no progress";
        EXPECT_EQ(Session.Transcript().find("Repeat"), std::string::npos);
    }
    // A failed EXPECT_TRUE prints the expression rather than its operands, which keeps 300000
    // random bytes out of the log.
    EXPECT_TRUE(FileContent(Dir / "back") == Plain);
}

// A repeat that differs, and a password pasted with a byte-order mark, which no typing gives again.
TEST(TerminalTest, DifferentRepeatOrAByteOrderMarkIsRefused) {
    TScratchFolder Dir;
    Dir.Write("plain", "text");
    const struct {
        std::string First;
        // Empty when the program must refuse the first entry and end without asking for a repeat.
        std::optional<std::string> Repeat;
        const char *Message;
    } Cases[] = {
        {Secret, Secret + "x", "The passwords do not match."},
        {"\xEF\xBB\xBF" + Secret, std::nullopt,
         "The password typed starts with a byte-order mark; save it without one."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Message);
        TTerminalSession Session({"encrypt", Dir / "plain", Dir / "box"});
        ASSERT_TRUE(Session.WaitFor("Password: "));
        Session.Type(Case.First + "\n");
        if (Case.Repeat) {
            ASSERT_TRUE(Session.WaitFor("Repeat the password: "));
            Session.Type(*Case.Repeat + "\n");
        }
        EXPECT_EQ(Session.Finish(), 1);
        EXPECT_NE(Session.Transcript().find(Case.Message), std::string::npos) << Session.Transcript();
        if (!Case.Repeat) {
            EXPECT_EQ(Session.Transcript().find("Repeat"), std::string::npos) << "refused before the repeat";
        }
        EXPECT_TRUE(Session.EchoIsOn());
        // Neither the output nor a temporary file is left behind after a refusal.
        EXPECT_EQ(Dir.List(), std::vector<std::string>{"plain"});
    }
}

TEST(TerminalTest, CtrlCAtThePromptCancelsAndRestoresEcho) {
    TScratchFolder Dir;
    Dir.Write("plain", "text");
    TTerminalSession Session({"encrypt", Dir / "plain", Dir / "box"});
    ASSERT_TRUE(Session.WaitFor("Password: "));
    Session.Type("half a pass");
    // The terminal turns this byte into SIGINT for its foreground process group, which works
    // because the child made it its controlling terminal. The exit status expected is 128 + 2, as
    // a shell reports SIGINT.
    Session.Type("\x03"); // Ctrl-C
    EXPECT_EQ(Session.Finish(), 130);
    EXPECT_TRUE(Session.EchoIsOn()) << "the terminal is left as it was found";
    EXPECT_TRUE(Session.Transcript().find("half a pass") == std::string::npos);
    EXPECT_EQ(Dir.List(), std::vector<std::string>{"plain"});
}

// A terminal that may not know escape sequences gets none: the line is redrawn with spaces.
TEST(TerminalTest, NoEscapeSequencesWhenTermIsDumbOrUnset) {
    TScratchFolder Dir;
    const std::string Pw = Dir.Write("pw", "password\n");
    Dir.Write("plain", RandomBytes(1 << 20, 8));
    // The xterm round is the counterpart: it shows that escape sequences do appear when the
    // terminal is known, so their absence in the other two rounds means something.
    for (const char *Term : {"TERM=dumb", "TERM", "TERM=xterm"}) {
        SCOPED_TRACE(Term);
        // The second and third rounds find the box of the round before, hence --force. The
        // password comes from a file, so no prompt has to be answered.
        TTerminalSession Session({"encrypt", Dir / "plain", Dir / "box", "--force", "--password-file", Pw},
                                 {Term});
        EXPECT_EQ(Session.Finish(), 0) << Session.Transcript();
        EXPECT_NE(Session.Transcript().find("Encrypting"), std::string::npos) << "progress is shown";
        const bool Escapes = Session.Transcript().find('\033') != std::string::npos;
        EXPECT_EQ(Escapes, std::string(Term) == "TERM=xterm") << Session.Transcript();
    }
}

// Binary data is not sent to a terminal; the message says how to get it.
TEST(TerminalTest, BinaryOutputToTheTerminalIsRefused) {
    TScratchFolder Dir;
    const std::string Pw = Dir.Write("pw", "password\n");
    Dir.Write("plain", "text");
    TTerminalSession Session({"encrypt", Dir / "plain", "-", "--password-file", Pw});
    EXPECT_EQ(Session.Finish(), 1);
    EXPECT_NE(Session.Transcript().find("Redirect it to a file or a pipe"), std::string::npos)
        << Session.Transcript();
    EXPECT_EQ(Session.Transcript().find("KVOGCM01"), std::string::npos);
    // The "-" was taken as standard output: no file of that name was made.
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"plain", "pw"}));
}
