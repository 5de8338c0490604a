#include "posix/ShownProgress.h"

#include "platform/NativeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::cli::test {

namespace {

std::vector<char *> Argv(const std::vector<std::string> &Arguments, const std::string &Program = CliPath()) {
    std::vector<char *> Argv;
    Argv.push_back(const_cast<char *>(Program.c_str()));
    for (const std::string &A : Arguments)
        Argv.push_back(const_cast<char *>(A.c_str()));
    Argv.push_back(nullptr);
    return Argv;
}

struct TChildFds {
    int In = -1, Out = -1, Err = -1, Fd3 = -1;
};

// In the child between fork and exec: only async-signal-safe calls, and setenv before exec.
[[noreturn]] void ExecChild(char *const *Argv, const TChildFds &Fds, const TRunOptions &Options) {
    // The program under test sees default signal handling even when the test runner ignores some.
    for (const int Signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
        ::signal(Signal, SIG_DFL);
    sigset_t None;
    sigemptyset(&None);
    ::sigprocmask(SIG_SETMASK, &None, nullptr);
    ::setsid(); // no controlling terminal: /dev/tty can't be opened
    for (const std::string &Entry : Options.Environment) {
        const auto Equals = Entry.find('=');
        if (Equals == std::string::npos)
            ::unsetenv(Entry.c_str());
        else
            ::setenv(Entry.substr(0, Equals).c_str(), Entry.c_str() + Equals + 1, 1);
    }
    if (Options.FileSizeLimit) {
        const rlimit Limit{*Options.FileSizeLimit, *Options.FileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &Limit);
    }
    ApplyLimits(Options.Limits);
    if (Options.RunAs && (::setgroups(0, nullptr) != 0 || ::setgid(Options.RunAs->second) != 0 ||
                          ::setuid(Options.RunAs->first) != 0))
        ::_exit(125);
    if (Options.Folder && ::chdir(Options.Folder->c_str()) != 0)
        ::_exit(126);
    const int Null = ::open("/dev/null", O_RDWR);
    ::dup2(Fds.In >= 0 ? Fds.In : Null, 0);
    ::dup2(Fds.Out >= 0 ? Fds.Out : Null, 1);
    if (Options.StdinWriteOnly) {
        const int File = ::open(Options.StdinWriteOnly->c_str(), O_WRONLY);
        if (File < 0)
            ::_exit(124);
        ::dup2(File, 0);
    }
    if (Options.StdoutFile) {
        const int File = ::open(Options.StdoutFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (File < 0)
            ::_exit(124);
        ::dup2(File, 1);
    }
    ::dup2(Fds.Err >= 0 ? Fds.Err : Null, 2);
    if (Options.StdoutNotOpen)
        ::close(1);
    if (Fds.Fd3 == 3) {
        ::fcntl(3, F_SETFD, 0); // dup2 onto itself would keep close-on-exec
    } else if (Fds.Fd3 >= 0) {
        ::dup2(Fds.Fd3, 3);
    } else {
        ::close(3);
    }
    ::execv(Argv[0], Argv);
    ::_exit(127);
}

// Feeds standard input and collects both outputs until the program closes them.
void Drain(pid_t Child, int TimeoutSeconds, int InFd, const std::string *In, std::size_t Zeros, int OutFd,
           int ErrFd, bool DiscardOut, std::string &Out, std::size_t &OutBytes, std::string &Err) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
    pollfd Fds[3] = {{OutFd, POLLIN, 0}, {ErrFd, POLLIN, 0}, {InFd, POLLOUT, 0}};
    int Open = 2;
    std::size_t Sent = 0;
    const std::size_t Total = In ? In->size() : Zeros;
    std::string Pattern(1 << 16, '\0');
    for (std::size_t I = 0; I < Pattern.size(); ++I)
        Pattern[I] = static_cast<char>(I * 7);
    if (InFd >= 0 && Total == 0) {
        ::close(InFd);
        Fds[2].fd = -1;
    }
    while (Open > 0) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0) {
            ::kill(Child, SIGKILL);
            break;
        }
        if (::poll(Fds, 3, static_cast<int>(std::min<long long>(Left.count(), 1000))) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        if (Fds[2].fd >= 0 && Fds[2].revents != 0) {
            const char *From = In ? In->data() + Sent : Pattern.data() + Sent % Pattern.size();
            std::size_t Count = Total - Sent;
            if (!In)
                Count = std::min(Count, Pattern.size() - Sent % Pattern.size());
            const ssize_t Put = (Fds[2].revents & POLLOUT) ? ::write(Fds[2].fd, From, Count) : -1;
            if (Put > 0)
                Sent += static_cast<std::size_t>(Put);
            // Full for now: the program is writing its output before it reads on.
            const bool Later = Put < 0 && errno == EAGAIN;
            if ((Put <= 0 && !Later) || Sent == Total) {
                ::close(Fds[2].fd);
                Fds[2].fd = -1;
            }
        }
        for (int I = 0; I < 2; ++I) {
            if (Fds[I].fd < 0 || Fds[I].revents == 0)
                continue;
            char Buffer[65536];
            const ssize_t Got = ::read(Fds[I].fd, Buffer, sizeof Buffer);
            if (Got > 0) {
                if (I == 0)
                    OutBytes += static_cast<std::size_t>(Got);
                if (I == 1 || !DiscardOut)
                    (I == 0 ? Out : Err).append(Buffer, static_cast<std::size_t>(Got));
            } else {
                ::close(Fds[I].fd);
                Fds[I].fd = -1;
                --Open;
            }
        }
    }
    for (const pollfd &Fd : Fds)
        if (Fd.fd >= 0)
            ::close(Fd.fd);
}

} // namespace

void ApplyLimits(const std::vector<std::pair<int, unsigned long>> &Limits) noexcept {
    for (const auto &[Resource, Value] : Limits) {
        // Out of the bounding set, the privilege is not had after exec, whoever runs the program.
        if (Resource == RLIMIT_MEMLOCK)
            ::prctl(PR_CAPBSET_DROP, CAP_IPC_LOCK, 0, 0, 0);
        const rlimit Limit{Value, Value};
        ::setrlimit(Resource, &Limit);
    }
}

const std::string &CliPath() {
    static const std::string Path = VELMORA_CLI_PATH;
    return Path;
}

int ExitStatusOf(int WaitStatus) {
    if (WIFEXITED(WaitStatus))
        return WEXITSTATUS(WaitStatus);
    if (WIFSIGNALED(WaitStatus))
        return 128 + WTERMSIG(WaitStatus);
    return -1;
}

TRun RunCli(const std::vector<std::string> &Arguments, const TRunOptions &Options) {
    // A program that ends before it read all of its input must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    int OutPipe[2], ErrPipe[2], PwPipe[2] = {-1, -1}, InPipe[2] = {-1, -1};
    if (::pipe2(OutPipe, O_CLOEXEC) != 0 || ::pipe2(ErrPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    if (Options.Fd3WriteOnly) {
        if (::pipe2(PwPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        std::swap(PwPipe[0], PwPipe[1]); // the child gets the writing end; the reading end stays open here
    } else if (Options.Fd3) {
        if (::pipe2(PwPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        // Small enough for the pipe's buffer, so it can be written before the child runs.
        if (::write(PwPipe[1], Options.Fd3->data(), Options.Fd3->size()) !=
            static_cast<ssize_t>(Options.Fd3->size()))
            throw std::runtime_error("write");
        ::close(PwPipe[1]);
    }
    if ((Options.Stdin || Options.StdinZeros > 0) && ::pipe2(InPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    if (Options.StdoutClosed) {
        ::close(OutPipe[0]);
        OutPipe[0] = -1;
    }
    const std::string Program = Options.Program.value_or(CliPath()); // outlives Args
    std::vector<char *> Args = Argv(Arguments, Program);
    const pid_t Child = ::fork();
    if (Child == 0)
        ExecChild(Args.data(), {InPipe[0], OutPipe[1], ErrPipe[1], PwPipe[0]}, Options);
    ::close(OutPipe[1]);
    ::close(ErrPipe[1]);
    if (PwPipe[0] >= 0)
        ::close(PwPipe[0]);
    if (InPipe[0] >= 0)
        ::close(InPipe[0]);
    // The feeding end never blocks: a program that encrypts as it reads writes its output meanwhile,
    // and that output must be drained while its input waits.
    if (InPipe[1] >= 0)
        ::fcntl(InPipe[1], F_SETFL, ::fcntl(InPipe[1], F_GETFL) | O_NONBLOCK);
    TRun Run;
    if (OutPipe[0] < 0) {
        // Nothing to read there: an empty pipe that stays open in no one stands in.
        int Dummy[2];
        if (::pipe2(Dummy, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        ::close(Dummy[1]);
        OutPipe[0] = Dummy[0];
    }
    Drain(Child, Options.TimeoutSeconds, InPipe[1], Options.Stdin ? &*Options.Stdin : nullptr,
          Options.StdinZeros, OutPipe[0], ErrPipe[0], Options.DiscardOut, Run.Out, Run.OutBytes, Run.Err);
    int Status = 0;
    rusage Usage{};
    while (::wait4(Child, &Status, 0, &Usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("wait4");
    }
    if (Options.Fd3WriteOnly)
        ::close(PwPipe[1]);
    Run.ExitCode = ExitStatusOf(Status);
    Run.MaxRssKiB = Usage.ru_maxrss;
    return Run;
}

TChildId StartCli(const std::vector<std::string> &Arguments) {
    return StartCli(Arguments, TRunOptions{});
}

TChildId StartCli(const std::vector<std::string> &Arguments, const TRunOptions &Options) {
    const std::string Program = Options.Program.value_or(CliPath()); // outlives Args
    std::vector<char *> Args = Argv(Arguments, Program);
    const pid_t Child = ::fork();
    if (Child == 0)
        ExecChild(Args.data(), {}, Options);
    return Child;
}

TShownProgress::TShownProgress(const std::vector<std::string> &Arguments, int Input) {
    int Slave = -1;
    if (::openpty(&FMaster, &Slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty");
    ::fcntl(FMaster, F_SETFD, FD_CLOEXEC);
    ::fcntl(Slave, F_SETFD, FD_CLOEXEC);
    std::vector<char *> Args = Argv(Arguments);
    FChild = ::fork();
    if (FChild == 0)
        ExecChild(Args.data(), {Input, -1, Slave, -1}, TRunOptions{});
    // Only the child holds the terminal now: its end shows here as the end of the output.
    ::close(Slave);
}

TShownProgress::~TShownProgress() {
    if (!FFinished) {
        ::kill(FChild, SIGKILL);
        Finish();
    }
    ::close(FMaster);
}

bool TShownProgress::Pump() {
    pollfd Fd{FMaster, POLLIN, 0};
    const int Ready = ::poll(&Fd, 1, 120 * 1000); // a hang guard only
    if (Ready < 0 && errno == EINTR)
        return true;
    if (Ready <= 0) {
        ::kill(FChild, SIGKILL);
        return false;
    }
    char Buffer[4096];
    const ssize_t Got = ::read(FMaster, Buffer, sizeof Buffer);
    if (Got <= 0)
        return Got < 0 && errno == EINTR; // EIO: the program closed the terminal, it has ended
    FShown.append(Buffer, static_cast<std::size_t>(Got));
    return true;
}

bool TShownProgress::WaitForData() {
    // "Encrypting: 12.6 MB of 2147.5 MB (0%)", redrawn after every tenth of a second of work.
    auto Lines = [&] {
        std::size_t Count = 0;
        for (std::size_t At = FShown.find(" MB of "); At != std::string::npos;
             At = FShown.find(" MB of ", At + 1))
            ++Count;
        return Count;
    };
    while (Lines() <= FLinesSeen)
        if (!Pump())
            return false;
    FLinesSeen = Lines();
    return true;
}

bool TShownProgress::WaitForText(const std::string &Text) {
    while (FShown.find(Text) == std::string::npos)
        if (!Pump())
            return false;
    return true;
}

void TShownProgress::Signal(int Signal) const {
    ::kill(FChild, Signal);
}

int TShownProgress::Finish() {
    // Read on while it ends: a program that cannot write its progress line would not get to its end.
    while (Pump()) {
    }
    FFinished = true;
    return FinishCli(FChild);
}

int OpenWhenRead(const std::string &Fifo, pid_t Child) {
    const auto Guard = std::chrono::steady_clock::now() + std::chrono::seconds(120); // a hang guard only
    while (std::chrono::steady_clock::now() < Guard) {
        // Without a reader, a non-blocking open for writing fails with ENXIO.
        const int Fd = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (Fd >= 0) {
            ::fcntl(Fd, F_SETFL, 0);
            return Fd;
        }
        if (errno != ENXIO)
            return -1;
        siginfo_t Info{};
        if (::waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            Info.si_pid == Child)
            return -1; // ended; left for FinishCli to collect
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

int FinishCli(TChildId Child) {
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return ExitStatusOf(Status);
}

std::string NoSuchFileText() {
    return native::ErrorText(ENOENT);
}

} // namespace velmora::cli::test
