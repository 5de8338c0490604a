// The same test support as elsewhere, with the program started as a Windows process: standard input
// from NUL or a pipe, its output through pipes, and descriptor 3, when asked for, passed the way the C
// run-time passes descriptors to a program it starts. A file size limit has no Windows form.

#include "CliTestSupport.h"

#include "platform/NativeFile.h"
#include "platform/UnicodeString.h"
#include "testsupport/windows/Handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <optional>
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

using native::TFileHandle;
using velmora::testing::Own;
using velmora::testing::Raw;

void MakePipe(TFileHandle &Read, TFileHandle &Write, bool ChildReads) {
    SECURITY_ATTRIBUTES Attributes{sizeof Attributes, nullptr, TRUE};
    HANDLE Reading = nullptr, Writing = nullptr;
    if (!::CreatePipe(&Reading, &Writing, &Attributes, 1 << 16))
        throw std::runtime_error("CreatePipe");
    Read = Own(Reading);
    Write = Own(Writing);
    // Only the child's end is inherited.
    ::SetHandleInformation(Raw(ChildReads ? Write : Read), HANDLE_FLAG_INHERIT, 0);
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
std::map<TChildId, HANDLE> Started;

struct TProcess {
    HANDLE Process;
    DWORD Id;
};

// This process's environment with Changes applied ("NAME=VALUE" sets, "NAME" removes), as a block.
std::wstring EnvironmentBlock(const std::vector<std::string> &Changes) {
    std::map<std::wstring, std::wstring> Variables;
    wchar_t *Current = ::GetEnvironmentStringsW();
    for (const wchar_t *P = Current; *P; P += std::wcslen(P) + 1) {
        const std::wstring Entry(P);
        const std::size_t Equals = Entry.find(L'=', 1); // "=C:=C:\..." entries start with '='
        if (Equals != std::wstring::npos)
            Variables[Entry.substr(0, Equals)] = Entry.substr(Equals + 1);
    }
    ::FreeEnvironmentStringsW(Current);
    for (const std::string &Change : Changes) {
        const std::wstring Entry = Wide(Change);
        const std::size_t Equals = Entry.find(L'=');
        if (Equals == std::wstring::npos)
            Variables.erase(Entry);
        else
            Variables[Entry.substr(0, Equals)] = Entry.substr(Equals + 1);
    }
    std::wstring Block;
    for (const auto &[Name, Value] : Variables)
        Block += Name + L"=" + Value + L'\0';
    Block.push_back(L'\0');
    return Block;
}

TProcess Start(const std::vector<std::string> &Arguments, HANDLE Out, HANDLE Err, HANDLE Fd3,
               HANDLE In = INVALID_HANDLE_VALUE, const TRunOptions &Options = {}) {
    std::wstring Line;
    AppendQuoted(Line, Wide(CliPath()));
    for (const std::string &Argument : Arguments) {
        Line.push_back(L' ');
        AppendQuoted(Line, Wide(Argument));
    }
    SECURITY_ATTRIBUTES Attributes{sizeof Attributes, nullptr, TRUE};
    const TFileHandle Null =
        Own(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &Attributes, OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = In != INVALID_HANDLE_VALUE ? In : Raw(Null);
    Startup.hStdOutput = Out != INVALID_HANDLE_VALUE ? Out : Raw(Null);
    Startup.hStdError = Err != INVALID_HANDLE_VALUE ? Err : Raw(Null);
    std::vector<BYTE> Table;
    if (Fd3 != INVALID_HANDLE_VALUE) {
        Table = DescriptorTable(Fd3);
        Startup.cbReserved2 = static_cast<WORD>(Table.size());
        Startup.lpReserved2 = Table.data();
    }
    PROCESS_INFORMATION Info{};
    // A process group of its own, so that a test can send it Ctrl-Break alone.
    std::wstring Block = Options.Environment.empty() ? std::wstring() : EnvironmentBlock(Options.Environment);
    const std::wstring Folder = Options.Folder ? Wide(*Options.Folder) : std::wstring();
    if (!::CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE,
                          CREATE_NEW_PROCESS_GROUP | (Block.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT),
                          Block.empty() ? nullptr : Block.data(), Folder.empty() ? nullptr : Folder.c_str(),
                          &Startup, &Info))
        throw std::runtime_error("CreateProcessW failed");
    ::CloseHandle(Info.hThread);
    return {Info.hProcess, Info.dwProcessId};
}

// A hang guard only: past the timeout the program is ended, with the exit code 128 + SIGKILL says.
int Wait(HANDLE Process, int TimeoutSeconds = 0) {
    if (::WaitForSingleObject(Process, TimeoutSeconds > 0 ? static_cast<DWORD>(TimeoutSeconds) * 1000
                                                          : INFINITE) == WAIT_TIMEOUT) {
        ::TerminateProcess(Process, 128 + 9);
        ::WaitForSingleObject(Process, INFINITE);
    }
    DWORD Code = 0;
    ::GetExitCodeProcess(Process, &Code);
    ::CloseHandle(Process);
    return static_cast<int>(Code);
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

// A pipe the child reads from, written by a thread of its own (the content may be larger than the
// pipe's buffer) and closed at its end.
class TFeeder {
public:
    TFeeder(TFileHandle &Read, const std::optional<std::string> &Content, std::size_t Zeros) {
        MakePipe(Read, FWrite, true);
        FThread = std::thread([this, Content, Zeros] {
            DWORD Put = 0;
            if (Content)
                ::WriteFile(Raw(FWrite), Content->data(), static_cast<DWORD>(Content->size()), &Put, nullptr);
            std::string Block(1 << 16, '\0');
            for (std::size_t Left = Zeros; Left > 0;) {
                const DWORD Chunk = static_cast<DWORD>(std::min(Left, Block.size()));
                if (!::WriteFile(Raw(FWrite), Block.data(), Chunk, &Put, nullptr))
                    break;
                Left -= Put;
            }
            FWrite.Close();
        });
    }
    ~TFeeder() { FThread.join(); }
    TFeeder(const TFeeder &) = delete;
    TFeeder &operator=(const TFeeder &) = delete;

private:
    TFileHandle FWrite;
    std::thread FThread;
};

std::string Drain(HANDLE Pipe, bool Keep, std::size_t &Bytes) {
    std::string Text;
    char Buffer[65536];
    DWORD Got = 0;
    while (::ReadFile(Pipe, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0) {
        Bytes += Got;
        if (Keep)
            Text.append(Buffer, Got);
    }
    return Text;
}

void Refuse(const TRunOptions &Options) {
    if (Options.FileSizeLimit || !Options.Limits.empty() || Options.StdoutNotOpen)
        throw std::runtime_error("Windows has no such limits for a process");
    if (Options.RunAs)
        throw std::runtime_error("running as another user is not done here on Windows");
}

// Descriptor 3 for the program: the reading end of a pipe with Content, or the writing end of one.
void Fd3For(const TRunOptions &Options, TFileHandle &Fd3, TFileHandle &Other,
            std::optional<TFeeder> &Feeder) {
    if (Options.Fd3WriteOnly)
        MakePipe(Other, Fd3, false);
    else if (Options.Fd3)
        Feeder.emplace(Fd3, Options.Fd3, 0);
}

} // namespace

TRun RunCli(const std::vector<std::string> &Arguments, const TRunOptions &Options) {
    Refuse(Options);
    TFileHandle OutRead, OutWrite, ErrRead, ErrWrite, PwRead, PwOther, InRead;
    MakePipe(OutRead, OutWrite, false);
    MakePipe(ErrRead, ErrWrite, false);
    std::optional<TFeeder> Password, Input;
    Fd3For(Options, PwRead, PwOther, Password);
    if (Options.Stdin || Options.StdinZeros > 0)
        Input.emplace(InRead, Options.Stdin, Options.StdinZeros);
    if (Options.StdoutClosed)
        OutRead.Close();
    if (Options.StdoutFile) {
        // As "> FILE" does: created or emptied, and the program's standard output.
        SECURITY_ATTRIBUTES Inherited{sizeof Inherited, nullptr, TRUE};
        OutRead.Close();
        OutWrite = Own(::CreateFileW(Wide(*Options.StdoutFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     &Inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!OutWrite)
            throw std::runtime_error("cannot create " + *Options.StdoutFile);
    }
    const TProcess Child = Start(Arguments, Raw(OutWrite), Raw(ErrWrite), Raw(PwRead), Raw(InRead), Options);
    OutWrite.Close();
    ErrWrite.Close();
    PwRead.Close();
    InRead.Close();
    TRun Result;
    std::size_t ErrBytes = 0;
    std::thread ErrReader([&] { Result.Err = Drain(Raw(ErrRead), true, ErrBytes); });
    if (OutRead)
        Result.Out = Drain(Raw(OutRead), !Options.DiscardOut, Result.OutBytes);
    ErrReader.join();
    // Standard error is text, its lines end in "\r\n" here: the shared tests compare it as text.
    for (std::size_t At; (At = Result.Err.find("\r\n")) != std::string::npos;)
        Result.Err.erase(At, 1);
    Result.ExitCode = Wait(Child.Process, Options.TimeoutSeconds);
    return Result;
}

TChildId StartCli(const std::vector<std::string> &Arguments) {
    return StartCli(Arguments, {});
}

TChildId StartCli(const std::vector<std::string> &Arguments, const TRunOptions &Options) {
    Refuse(Options);
    TFileHandle PwRead, PwOther;
    std::optional<TFeeder> Password;
    Fd3For(Options, PwRead, PwOther, Password);
    if (Options.Stdin || Options.StdinZeros > 0)
        throw std::runtime_error("a started program gets no standard input here");
    const TProcess Child = Start(Arguments, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, Raw(PwRead),
                                 INVALID_HANDLE_VALUE, Options);
    const std::lock_guard<std::mutex> Guard(StartedLock);
    Started[static_cast<TChildId>(Child.Id)] = Child.Process;
    return static_cast<TChildId>(Child.Id);
}

// The work in progress is a hidden ".NAME.velmora-..." file (marked for deletion, it is still listed).
bool HoldsUnfinishedFile(TChildId, const std::filesystem::path &Folder) {
    std::error_code Error;
    for (const auto &Entry : std::filesystem::directory_iterator(Folder, Error)) {
        const std::wstring Name = Entry.path().filename().wstring();
        if (Name.size() > 1 && Name[0] == L'.' && Name.find(L".velmora-") != std::wstring::npos)
            return true;
    }
    return false;
}

int FinishCli(TChildId Child) {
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

std::string NoSuchFileText() {
    return native::ErrorText(ERROR_FILE_NOT_FOUND);
}

} // namespace velmora::cli::test
