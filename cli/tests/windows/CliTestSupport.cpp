// The same test support as elsewhere, with the program started as a Windows process: standard input
// from NUL, its output through pipes, and descriptor 3, when asked for, passed the way the C run-time
// passes descriptors to a program it starts.

#include "WindowsCliSupport.h"

#include "platform/UnicodeString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include <windows.h>

namespace velmora::cli::test {

namespace {

std::wstring Wide(const std::string &Utf8) {
    const UnicodeString Text = Utf8ToUnicode(Utf8);
    return std::wstring(Text.begin(), Text.end());
}

// One argument as CommandLineToArgvW reads it back: quotes around it, backslashes doubled before a
// quote, quotes escaped.
void AppendQuoted(std::wstring &Line, const std::wstring &Argument) {
    Line.push_back(L'"');
    std::size_t Backslashes = 0;
    for (const wchar_t C : Argument) {
        if (C == L'\\') {
            ++Backslashes;
            continue;
        }
        Line.append(C == L'"' ? Backslashes * 2 + 1 : Backslashes, L'\\');
        Backslashes = 0;
        Line.push_back(C);
    }
    Line.append(Backslashes * 2, L'\\');
    Line.push_back(L'"');
}

class THandle {
public:
    explicit THandle(HANDLE Handle = INVALID_HANDLE_VALUE) : FHandle(Handle) {}
    ~THandle() { Reset(); }
    THandle(const THandle &) = delete;
    THandle &operator=(const THandle &) = delete;
    HANDLE Get() const { return FHandle; }
    HANDLE *Out() { return &FHandle; }
    void Reset() {
        if (FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr)
            ::CloseHandle(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
    }
    HANDLE Release() {
        const HANDLE Handle = FHandle;
        FHandle = INVALID_HANDLE_VALUE;
        return Handle;
    }

private:
    HANDLE FHandle;
};

void MakePipe(THandle &Read, THandle &Write, bool ChildReads) {
    SECURITY_ATTRIBUTES Attributes{sizeof Attributes, nullptr, TRUE};
    if (!::CreatePipe(Read.Out(), Write.Out(), &Attributes, 1 << 16))
        throw std::runtime_error("CreatePipe");
    // Only the child's end is inherited.
    ::SetHandleInformation(ChildReads ? Write.Get() : Read.Get(), HANDLE_FLAG_INHERIT, 0);
}

// The C run-time's table of inherited descriptors: a count, a flag byte per descriptor, then the
// handles. 0 to 2 are left to the standard handles; 3 is the given pipe.
std::vector<BYTE> DescriptorTable(HANDLE Fd3) {
    constexpr int Count = 4;
    constexpr BYTE Open = 0x01, Pipe = 0x08;
    std::vector<BYTE> Table(sizeof(int) + Count + Count * sizeof(HANDLE));
    std::memcpy(Table.data(), &Count, sizeof Count);
    BYTE *Flags = Table.data() + sizeof(int);
    BYTE *Handles = Flags + Count;
    for (int I = 0; I < Count; ++I) {
        const HANDLE Handle = I == 3 ? Fd3 : INVALID_HANDLE_VALUE;
        Flags[I] = I == 3 ? Open | Pipe : 0;
        std::memcpy(Handles + I * sizeof(HANDLE), &Handle, sizeof Handle);
    }
    return Table;
}

std::mutex StartedLock;
std::map<pid_t, HANDLE> Started;

struct TProcess {
    HANDLE Process;
    DWORD Id;
};

TProcess Start(const std::vector<std::string> &Arguments, HANDLE Out, HANDLE Err, HANDLE Fd3,
               HANDLE In = INVALID_HANDLE_VALUE) {
    std::wstring Line;
    AppendQuoted(Line, Wide(CliPath()));
    for (const std::string &Argument : Arguments) {
        Line.push_back(L' ');
        AppendQuoted(Line, Wide(Argument));
    }
    SECURITY_ATTRIBUTES Attributes{sizeof Attributes, nullptr, TRUE};
    THandle Null(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &Attributes, OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = In != INVALID_HANDLE_VALUE ? In : Null.Get();
    Startup.hStdOutput = Out != INVALID_HANDLE_VALUE ? Out : Null.Get();
    Startup.hStdError = Err != INVALID_HANDLE_VALUE ? Err : Null.Get();
    std::vector<BYTE> Table;
    if (Fd3 != INVALID_HANDLE_VALUE) {
        Table = DescriptorTable(Fd3);
        Startup.cbReserved2 = static_cast<WORD>(Table.size());
        Startup.lpReserved2 = Table.data();
    }
    PROCESS_INFORMATION Info{};
    // A process group of its own, so that a test can send it Ctrl-Break alone.
    if (!::CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                          nullptr, &Startup, &Info))
        throw std::runtime_error("CreateProcessW failed");
    ::CloseHandle(Info.hThread);
    return {Info.hProcess, Info.dwProcessId};
}

int Wait(HANDLE Process) {
    ::WaitForSingleObject(Process, INFINITE);
    DWORD Code = 0;
    ::GetExitCodeProcess(Process, &Code);
    ::CloseHandle(Process);
    return static_cast<int>(Code);
}

std::string Drain(HANDLE Pipe) {
    std::string Text;
    char Buffer[4096];
    DWORD Got = 0;
    while (::ReadFile(Pipe, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0)
        Text.append(Buffer, Got);
    return Text;
}

std::filesystem::path ProgramFolder() {
    wchar_t Name[MAX_PATH];
    const DWORD Length = ::GetModuleFileNameW(nullptr, Name, MAX_PATH);
    return std::filesystem::path(std::wstring(Name, Length)).parent_path();
}

} // namespace

// The program sits beside the test programs; the build's own path is a Linux one.
const std::string &CliPath() {
    static const std::string Path = UnicodeToUtf8((ProgramFolder() / "velmora-cli.exe").u16string());
    return Path;
}

int ExitStatusOf(int WaitStatus) {
    return WaitStatus;
}

namespace {

// A pipe the child reads Content from, written in full before the child runs: the tests' inputs are
// small enough for the pipe's buffer.
void Feed(THandle &Read, const std::string &Content) {
    THandle Write;
    MakePipe(Read, Write, true);
    DWORD Put = 0;
    if (!::WriteFile(Write.Get(), Content.data(), static_cast<DWORD>(Content.size()), &Put, nullptr))
        throw std::runtime_error("WriteFile");
}

TRun Run(const std::vector<std::string> &Arguments, const std::optional<std::string> &Fd3,
         const std::optional<std::string> &Input) {
    THandle OutRead, OutWrite, ErrRead, ErrWrite, PwRead, InRead;
    MakePipe(OutRead, OutWrite, false);
    MakePipe(ErrRead, ErrWrite, false);
    if (Fd3)
        Feed(PwRead, *Fd3);
    if (Input)
        Feed(InRead, *Input);
    const TProcess Child = Start(Arguments, OutWrite.Get(), ErrWrite.Get(), PwRead.Get(), InRead.Get());
    OutWrite.Reset();
    ErrWrite.Reset();
    PwRead.Reset();
    InRead.Reset();
    TRun Result;
    std::thread ErrReader([&] { Result.Err = Drain(ErrRead.Get()); });
    Result.Out = Drain(OutRead.Get());
    ErrReader.join();
    Result.ExitCode = Wait(Child.Process);
    return Result;
}

} // namespace

TRun RunCli(const std::vector<std::string> &Arguments, const TRunOptions &Options) {
    return Run(Arguments, Options.Fd3, std::nullopt);
}

TRun RunCliWithInput(const std::vector<std::string> &Arguments, const std::string &Input) {
    return Run(Arguments, std::nullopt, Input);
}

pid_t StartCli(const std::vector<std::string> &Arguments) {
    const TProcess Child = Start(Arguments, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE);
    const std::lock_guard<std::mutex> Guard(StartedLock);
    Started[static_cast<pid_t>(Child.Id)] = Child.Process;
    return static_cast<pid_t>(Child.Id);
}

int FinishCli(pid_t Child) {
    HANDLE Process = nullptr;
    {
        const std::lock_guard<std::mutex> Guard(StartedLock);
        const auto Found = Started.find(Child);
        if (Found == Started.end())
            return -1;
        Process = Found->second;
        Started.erase(Found);
    }
    return Wait(Process);
}

TScratch::TScratch() {
    const auto *Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = std::string("velmora-cli-") + std::to_string(::GetCurrentProcessId()) + "-" +
                       Info->test_suite_name() + "-" + Info->name();
    std::replace(Name.begin(), Name.end(), '/', '_');
    FDir = std::filesystem::temp_directory_path() / Name;
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
}

TScratch::~TScratch() {
    std::error_code Ignored;
    std::filesystem::remove_all(FDir, Ignored);
}

// Names are UTF-8 here; a narrow std::filesystem::path would take them in the ANSI code page.
std::string TScratch::Write(const std::string &Name, const std::string &Content) const {
    const std::filesystem::path Path = FDir / std::filesystem::path(Utf8ToUnicode(Name));
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Content;
    return UnicodeToUtf8(Path.u16string());
}

std::vector<std::string> TScratch::List() const {
    std::vector<std::string> Names;
    for (const auto &Entry : std::filesystem::directory_iterator(FDir))
        Names.push_back(UnicodeToUtf8(Entry.path().filename().u16string()));
    std::sort(Names.begin(), Names.end());
    return Names;
}

std::string ReadFile(const std::string &Path) {
    std::ifstream In(std::filesystem::path(Utf8ToUnicode(Path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

std::string RandomBytes(std::size_t Count, unsigned Seed) {
    std::mt19937 Generator(Seed);
    std::string Bytes(Count, '\0');
    for (char &C : Bytes)
        C = static_cast<char>(Generator() & 0xFF);
    return Bytes;
}

} // namespace velmora::cli::test
