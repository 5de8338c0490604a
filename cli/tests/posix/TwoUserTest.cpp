// Another user on the same machine: a throwaway account, made for the test and removed after it.
// Needs root to make one; skipped otherwise.

#include "posix/ShownProgress.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::cli::test;
namespace fs = std::filesystem;

namespace {

int Run(std::vector<std::string> Command) {
    std::vector<char *> Argv;
    for (std::string &A : Command)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    const pid_t Child = ::fork();
    if (Child == 0) {
        const int Null = ::open("/dev/null", O_RDWR);
        ::dup2(Null, 1);
        ::dup2(Null, 2);
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    return FinishCli(Child);
}

class TThrowawayUser {
public:
    TThrowawayUser() : FName("velmora-t" + std::to_string(::getpid() % 1000000)) {
        if (::geteuid() != 0)
            return;
        Run({"/usr/sbin/userdel", FName});
        if (Run({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                 FName}) != 0)
            return;
        if (const passwd *Entry = ::getpwnam(FName.c_str())) {
            FUid = Entry->pw_uid;
            FGid = Entry->pw_gid;
            FMade = true;
        }
    }
    ~TThrowawayUser() {
        if (FMade)
            Run({"/usr/sbin/userdel", FName});
    }
    TThrowawayUser(const TThrowawayUser &) = delete;
    TThrowawayUser &operator=(const TThrowawayUser &) = delete;

    bool Made() const noexcept { return FMade; }
    std::pair<uid_t, gid_t> Ids() const noexcept { return {FUid, FGid}; }

    // Runs Body as this user in a child process; true when it returned true.
    template <class TBody> bool As(TBody Body) const {
        const pid_t Child = ::fork();
        if (Child == 0) {
            if (::setgid(FGid) != 0 || ::setuid(FUid) != 0)
                ::_exit(2);
            ::_exit(Body() ? 0 : 1);
        }
        return FinishCli(Child) == 0;
    }

private:
    std::string FName;
    uid_t FUid = 0;
    gid_t FGid = 0;
    bool FMade = false;
};

// Whether User may pass through every folder down to Path and open Path itself with Mode (R_OK, X_OK):
// a scratch folder under a private $TMPDIR would be out of its reach.
bool Reaches(const TThrowawayUser &User, const std::string &Path, int Mode) {
    return User.As([&] { return ::access(Path.c_str(), Mode) == 0; });
}

} // namespace

// Another user's link in a sticky folder everybody may write to (as /tmp) is not followed: replacing
// OUTPUT with --force would otherwise replace whatever file of ours the link points at.
TEST(TwoUserTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
    const TThrowawayUser Other;
    if (!Other.Made())
        GTEST_SKIP() << "needs root to make a second user";
    TScratchFolder Dir;
    fs::permissions(Dir.Dir(), fs::perms(0755));
    if (!Reaches(Other, Dir.Dir().string(), X_OK))
        GTEST_SKIP() << "another user cannot reach the scratch folder " << Dir.Dir();
    const std::string Shared = Dir / "shared";
    fs::create_directory(Shared);
    ASSERT_EQ(::chmod(Shared.c_str(), 01777), 0);
    const std::string Precious = Dir.Write("precious", "the victim's own bytes");
    const std::string Pw = Dir.Write("pw", "password\n");
    const std::string Secret = Dir.Write("secret", "to be encrypted");
    const std::string Trap = Shared + "/report.vel";
    ASSERT_TRUE(Other.As([&] { return ::symlink(Precious.c_str(), Trap.c_str()) == 0; }));

    const TRun Attacked = RunCli({"encrypt", Secret, Trap, "--force", "--password-file", Pw});
    EXPECT_EQ(Attacked.ExitCode, 4);
    EXPECT_NE(Attacked.Err.find("is not followed"), std::string::npos) << Attacked.Err;
    EXPECT_EQ(FileContent(Precious), "the victim's own bytes");
    EXPECT_TRUE(fs::is_symlink(Trap));

    // A link of one's own there is followed as before.
    const std::string Mine = Shared + "/mine.vel";
    fs::create_symlink(Precious, Mine);
    const TRun Own = RunCli({"encrypt", Secret, Mine, "--force", "--password-file", Pw});
    EXPECT_EQ(Own.ExitCode, 0) << Own.Err;
    EXPECT_EQ(fs::file_size(Precious), 15u + 52u);
    EXPECT_TRUE(fs::is_symlink(Mine));
}

// While the program holds a password it can't be dumped, and so its memory can't be read by other
// processes of the same user either.
TEST(TwoUserTest, ProcessHoldingAPasswordIsNotDumpable) {
    const TThrowawayUser User;
    if (!User.Made())
        GTEST_SKIP() << "needs root to make a second user";
    TScratchFolder Dir;
    fs::permissions(Dir.Dir(), fs::perms(0777));
    // The built program may lie where that user cannot go (a clone in /root): it runs a copy here.
    const std::string Program = Dir / "velmora-cli";
    fs::copy_file(CliPath(), Program);
    fs::permissions(Program, fs::perms(0755));
    if (!Reaches(User, Program, X_OK))
        GTEST_SKIP() << "another user cannot reach the scratch folder " << Dir.Dir();
    const std::string In = Dir.Write("plain", "some text");
    fs::permissions(In, fs::perms(0644));
    const std::string Fifo = Dir / "pw";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(Fifo.c_str(), 0666), 0);
    TRunOptions Options;
    Options.RunAs = User.Ids();
    Options.Program = Program;
    const pid_t Child = StartCli({"encrypt", In, Dir / "out", "--password-file", Fifo}, Options);
    const std::string Proc = "/proc/" + std::to_string(Child);
    // It opens the FIFO when it comes to read the password, and waits there.
    const int Typed = OpenWhenRead(Fifo, Child);
    if (Typed < 0) {
        ::kill(Child, SIGKILL);
        FinishCli(Child);
        FAIL() << "it never waited for the password";
    }
    const bool Readable = User.As([&] { return ::open((Proc + "/environ").c_str(), O_RDONLY) >= 0; });
    // Another process of the same user, not holding a secret, can be read: the test itself works.
    int Started[2];
    ASSERT_EQ(::pipe2(Started, O_CLOEXEC), 0);
    const pid_t Plain = ::fork();
    if (Plain == 0) {
        // A program started afresh, as velmora-cli is: changing the user alone makes a process undumpable.
        if (::setgid(User.Ids().second) == 0 && ::setuid(User.Ids().first) == 0)
            ::execl("/bin/sleep", "sleep", "30", static_cast<char *>(nullptr));
        ::_exit(0);
    }
    // The pipe's writing end closes with the exec: from then on the process is the new program.
    ::close(Started[1]);
    char Byte;
    while (::read(Started[0], &Byte, 1) < 0 && errno == EINTR) {
    }
    ::close(Started[0]);
    const std::string PlainEnviron = "/proc/" + std::to_string(Plain) + "/environ";
    const bool PlainReadable = User.As([&] { return ::open(PlainEnviron.c_str(), O_RDONLY) >= 0; });
    ::kill(Plain, SIGKILL);
    FinishCli(Plain);
    ::kill(Child, SIGKILL);
    FinishCli(Child);
    ::close(Typed);
    EXPECT_TRUE(PlainReadable);
    EXPECT_FALSE(Readable) << "another process of the same user could read its memory";
}
