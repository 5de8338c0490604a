#include "../ProbeSystem.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::probe {

namespace {

class TPosixStarted final : public TStarted {
public:
    TPosixStarted(pid_t Pid, int Input) : FPid(Pid), FInput(Input) {}
    ~TPosixStarted() override {
        ::close(FInput);
        if (!FEnded) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TPosixStarted(const TPosixStarted &) = delete;
    TPosixStarted &operator=(const TPosixStarted &) = delete;

    long long Id() const override { return FPid; }
    bool Running() override {
        if (!FEnded && ::waitpid(FPid, nullptr, WNOHANG) == FPid)
            FEnded = true;
        return !FEnded;
    }

private:
    pid_t FPid;
    int FInput;
    bool FEnded = false;
};

} // namespace

std::unique_ptr<TStarted> Start(const std::vector<std::string> &Arguments) {
    std::vector<char *> Argv;
    for (const std::string &A : Arguments)
        Argv.push_back(const_cast<char *>(A.c_str()));
    Argv.push_back(nullptr);
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        return nullptr;
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        ::dup2(Pipe[0], 0);
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    ::close(Pipe[0]);
    if (Pid < 0) {
        ::close(Pipe[1]);
        return nullptr;
    }
    return std::make_unique<TPosixStarted>(Pid, Pipe[1]);
}

std::vector<std::string> CommandLine(int Argc, char **Argv) {
    return {Argv, Argv + Argc};
}

std::string OwnPath() {
    return "/proc/self/exe";
}

// Opening /proc/PID/mem is what reading any of its memory needs: the kernel refuses it for a process
// that is not dumpable unless the opener may trace any process. (Yama, where it restricts tracing,
// still lets a process open its own children's.)
TAccess MemoryAccess(long long Id) {
    const std::string Path = "/proc/" + std::to_string(Id) + "/mem";
    const int Opened = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Opened >= 0) {
        ::close(Opened);
        return TAccess::Readable;
    }
    return errno == EACCES || errno == EPERM ? TAccess::Denied : TAccess::Failed;
}

bool MayWaitForAndEnd(long long Id) {
    return ::kill(static_cast<pid_t>(Id), 0) == 0;
}

// Its limits are readable by anyone, dumpable or not.
bool WritesNoCoreFile(long long Id) {
    std::ifstream Limits("/proc/" + std::to_string(Id) + "/limits");
    for (std::string Line; std::getline(Limits, Line);) {
        if (Line.rfind("Max core file size", 0) != 0)
            continue;
        std::istringstream Fields(Line.substr(sizeof "Max core file size" - 1));
        std::string Soft, Hard;
        return Fields >> Soft >> Hard && Soft == "0" && Hard == "0";
    }
    return false;
}

// Root keeps its user id, but without CAP_SYS_PTRACE reads no process that is not dumpable. The
// programs it starts lose it too (it leaves the bounding set): a process may read another only if it
// has every capability the other has.
void GiveUpDebugRights() {
    ::prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0); // refused without CAP_SETPCAP: a plain user
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &Header, Data) != 0)
        return;
    const std::uint32_t Bit = std::uint32_t{1} << (CAP_SYS_PTRACE % 32);
    Data[CAP_SYS_PTRACE / 32].effective &= ~Bit;
    Data[CAP_SYS_PTRACE / 32].permitted &= ~Bit;
    ::syscall(SYS_capset, &Header, Data);
}

} // namespace velmora::probe
