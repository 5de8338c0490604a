/*
 * Starts the program in a child process, collects its output and exit status, and gives each test
 * a scratch folder. RunCli forks, drains both output pipes to their end and only then reaps the
 * child through FinishCli; StartCli returns at once and leaves the reaping to its caller. Both go
 * through ExecChild, which sets up the descriptors the program sees.
 */
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::cli::test {

namespace {

// The pointers borrow from Arguments and from CliPath's static string, so both must outlive the
// exec. The list ends with the null that execv needs.
std::vector<char *> Argv(const std::vector<std::string> &Arguments) {
    std::vector<char *> Argv;
    Argv.push_back(const_cast<char *>(CliPath().c_str()));
    for (const std::string &A : Arguments)
        Argv.push_back(const_cast<char *>(A.c_str()));
    Argv.push_back(nullptr);
    return Argv;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(char *const *Argv, int Out, int Err, int Fd3) {
    // The program under test sees default signal handling even when the test runner ignores some.
    for (const int Signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        ::signal(Signal, SIG_DFL);
    ::setsid(); // no controlling terminal: /dev/tty can't be opened
    // Opened for both directions, as it can stand in for input and for either output.
    const int Null = ::open("/dev/null", O_RDWR);
    ::dup2(Null, 0);
    ::dup2(Out >= 0 ? Out : Null, 1);
    ::dup2(Err >= 0 ? Err : Null, 2);
    // The pipe may already be descriptor 3. Any other number is copied there, and the copy comes
    // without close-on-exec. With no pipe, 3 is closed so the program doesn't inherit a stray one.
    if (Fd3 == 3) {
        ::fcntl(3, F_SETFD, 0); // dup2 onto itself would keep close-on-exec
    } else if (Fd3 >= 0) {
        ::dup2(Fd3, 3);
    } else {
        ::close(3);
    }
    ::execv(Argv[0], Argv);
    ::_exit(127);
}

// Reads both pipes side by side: were one read to its end first, a child blocked on the other,
// full one would never finish. Closes both descriptors.
void Drain(int OutFd, int ErrFd, std::string &Out, std::string &Err) {
    pollfd Fds[2] = {{OutFd, POLLIN, 0}, {ErrFd, POLLIN, 0}};
    int Open = 2;
    while (Open > 0) {
        if (::poll(Fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        for (int I = 0; I < 2; ++I) {
            // A hang-up without data also sets revents, and the read below then returns 0, which
            // ends that pipe.
            if (Fds[I].fd < 0 || Fds[I].revents == 0)
                continue;
            char Buffer[4096];
            const ssize_t Got = ::read(Fds[I].fd, Buffer, sizeof Buffer);
            if (Got > 0) {
                (I == 0 ? Out : Err).append(Buffer, static_cast<std::size_t>(Got));
            } else {
                ::close(Fds[I].fd);
                // poll skips negative descriptors, so the other pipe can go on alone.
                Fds[I].fd = -1;
                --Open;
            }
        }
    }
}

} // namespace

const std::string &CliPath() {
    static const std::string Path = VELMORA_CLI_PATH;
    return Path;
}

// A signal is reported as a shell does it: SIGINT is 2, so a child it kills gives 130.
int ExitStatusOf(int WaitStatus) {
    if (WIFEXITED(WaitStatus))
        return WEXITSTATUS(WaitStatus);
    if (WIFSIGNALED(WaitStatus))
        return 128 + WTERMSIG(WaitStatus);
    return -1;
}

TRun RunCli(const std::vector<std::string> &Arguments, const TRunOptions &Options) {
    int OutPipe[2], ErrPipe[2], PwPipe[2] = {-1, -1};
    if (::pipe2(OutPipe, O_CLOEXEC) != 0 || ::pipe2(ErrPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // Written and closed before the fork, so the child finds the whole content followed by end of
    // file.
    if (Options.Fd3) {
        if (::pipe2(PwPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        // Small enough for the pipe's buffer, so it can be written before the child runs.
        if (::write(PwPipe[1], Options.Fd3->data(), Options.Fd3->size()) !=
            static_cast<ssize_t>(Options.Fd3->size()))
            throw std::runtime_error("write");
        ::close(PwPipe[1]);
    }
    // Built before the fork, because allocating memory in the child is not async-signal-safe.
    std::vector<char *> Args = Argv(Arguments);
    const pid_t Child = ::fork();
    if (Child == 0)
        ExecChild(Args.data(), OutPipe[1], ErrPipe[1], PwPipe[0]);
    ::close(OutPipe[1]);
    ::close(ErrPipe[1]);
    if (PwPipe[0] >= 0)
        ::close(PwPipe[0]);
    TRun Run;
    // This ends only when no writing end is open, which is why the parent closed its own copies
    // first.
    Drain(OutPipe[0], ErrPipe[0], Run.Out, Run.Err);
    Run.ExitCode = FinishCli(Child);
    return Run;
}

pid_t StartCli(const std::vector<std::string> &Arguments) {
    std::vector<char *> Args = Argv(Arguments);
    const pid_t Child = ::fork();
    if (Child == 0)
        ExecChild(Args.data(), -1, -1, -1);
    return Child;
}

int FinishCli(pid_t Child) {
    int Status = 0;
    // A signal to the test runner can interrupt the wait, which is then simply repeated.
    while (::waitpid(Child, &Status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return ExitStatusOf(Status);
}

TScratch::TScratch() {
    // There is test info only while a test runs, so a TScratch can't be made outside one.
    const auto *Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = std::string("velmora-cli-") + std::to_string(::getpid()) + "-" +
                       Info->test_suite_name() + "-" + Info->name();
    // Parameterized tests have slashes in their names, which would make nested folders.
    std::replace(Name.begin(), Name.end(), '/', '_');
    FDir = std::filesystem::temp_directory_path() / Name;
    // Clears what an earlier process with the same id may have left.
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
}

TScratch::~TScratch() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code Ignored;
    std::filesystem::remove_all(FDir, Ignored);
}

std::string TScratch::Write(const std::string &Name, const std::string &Content) const {
    const std::string Path = *this / Name;
    // The stream is a temporary, so it is flushed and closed before the path is returned.
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Content;
    return Path;
}

std::vector<std::string> TScratch::List() const {
    std::vector<std::string> Names;
    for (const auto &Entry : std::filesystem::directory_iterator(FDir))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

std::string ReadFile(const std::string &Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

std::string RandomBytes(std::size_t Count, unsigned Seed) {
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // system.
    std::mt19937 Generator(Seed);
    std::string Bytes(Count, '\0');
    for (char &C : Bytes)
        C = static_cast<char>(Generator() & 0xFF);
    return Bytes;
}

} // namespace velmora::cli::test
