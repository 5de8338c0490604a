/*
 * Starts programs with a pipe as their standard input and finds out, by opening a process with
 * chosen rights, what Windows grants this process over it. Start turns the UTF-8 arguments into
 * one quoted command line, and the object it returns owns the process handles and the pipe's write
 * end until it ends the program. GiveUpDebugRights has to run before MemoryAccess, since with the
 * debug privilege enabled an open succeeds whatever the process's access list says.
 */
#include "../ProbeSystem.h"

#include <windows.h>

#include <shellapi.h>

namespace velmora::probe {

namespace {

std::wstring Wide(const std::string &Text) {
    // UTF-16 never needs more units than UTF-8 has bytes (three bytes give one unit, four give
    // two), so this size is enough. Empty or failed conversions give an empty string.
    std::wstring Result(Text.size(), L'\0');
    const int N = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(),
                                        static_cast<int>(Result.size()));
    Result.resize(N > 0 ? static_cast<std::size_t>(N) : 0);
    return Result;
}

std::string Utf8(const wchar_t *Text) {
    // With length -1 the count includes the terminating null, which pop_back removes; the fallback
    // size of 1 keeps pop_back valid after a failure.
    const int N = ::WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
    std::string Result(N > 0 ? static_cast<std::size_t>(N) : 1, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Text, -1, Result.data(), N, nullptr, nullptr);
    Result.pop_back();
    return Result;
}

// One argument as CommandLineToArgvW reads it back: in quotes, with the backslashes before a quote
// doubled.
void AppendQuoted(std::wstring &Line, const std::wstring &Argument) {
    Line += L'"';
    std::size_t Backslashes = 0;
    for (const wchar_t C : Argument) {
        if (C == L'\\') {
            ++Backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows: a\b keeps its one, while a\"b gets 2 * 1
        // + 1 = 3, two for the backslash and one to escape the quote.
        Line.append(C == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
        Backslashes = 0;
        Line += C;
    }
    Line.append(2 * Backslashes, L'\\');
    Line += L'"';
}

class TWindowsStarted final : public TStarted {
public:
    TWindowsStarted(PROCESS_INFORMATION Info, HANDLE Input) : FInfo(Info), FInput(Input) {}
    // TerminateProcess only begins the ending, hence the wait before the handles go. For a program
    // that has already ended, the wait returns at once.
    ~TWindowsStarted() override {
        ::CloseHandle(FInput);
        ::TerminateProcess(FInfo.hProcess, 1);
        ::WaitForSingleObject(FInfo.hProcess, INFINITE);
        ::CloseHandle(FInfo.hThread);
        ::CloseHandle(FInfo.hProcess);
    }
    TWindowsStarted(const TWindowsStarted &) = delete;
    TWindowsStarted &operator=(const TWindowsStarted &) = delete;

    long long Id() const override { return FInfo.dwProcessId; }
    bool Running() override { return ::WaitForSingleObject(FInfo.hProcess, 0) == WAIT_TIMEOUT; }

private:
    // While hProcess is open, Windows gives the process id to no other process, so Id() stays
    // unambiguous even after the program ends.
    PROCESS_INFORMATION FInfo;
    HANDLE FInput;
};

} // namespace

std::unique_ptr<TStarted> Start(const std::vector<std::string> &Arguments) {
    std::wstring Line;
    for (const std::string &A : Arguments) {
        if (!Line.empty())
            Line += L' ';
        AppendQuoted(Line, Wide(A));
    }
    // Both pipe ends are created inheritable, then the write end is made private: a child holding
    // a copy of it would never see its own input end.
    SECURITY_ATTRIBUTES Inherited{sizeof Inherited, nullptr, TRUE};
    HANDLE Read = nullptr, Write = nullptr;
    if (!::CreatePipe(&Read, &Write, &Inherited, 0))
        return nullptr;
    ::SetHandleInformation(Write, HANDLE_FLAG_INHERIT, 0);
    HANDLE Null = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherited,
                                OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = Read;
    Startup.hStdOutput = Null;
    Startup.hStdError = Null;
    PROCESS_INFORMATION Info{};
    // CreateProcessW may modify the command line, so it gets the writable buffer. Handle
    // inheritance must be on for the three standard handles to reach the child.
    const BOOL Started = ::CreateProcessW(Wide(Arguments.front()).c_str(), Line.data(), nullptr, nullptr,
                                          TRUE, 0, nullptr, nullptr, &Startup, &Info);
    ::CloseHandle(Read);
    if (Null != INVALID_HANDLE_VALUE)
        ::CloseHandle(Null);
    if (!Started) {
        ::CloseHandle(Write);
        return nullptr;
    }
    return std::make_unique<TWindowsStarted>(Info, Write);
}

std::vector<std::string> CommandLine(int, char **) {
    int Count = 0;
    // The wide command line is split anew because main's narrow arguments depend on the code page.
    // If splitting fails, the result is empty.
    wchar_t **Words = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
    std::vector<std::string> Result;
    for (int I = 0; Words && I < Count; ++I)
        Result.push_back(Utf8(Words[I]));
    ::LocalFree(Words);
    return Result;
}

std::string OwnPath() {
    wchar_t Path[MAX_PATH * 4];
    const DWORD N = ::GetModuleFileNameW(nullptr, Path, static_cast<DWORD>(std::size(Path)));
    // A count equal to the buffer's size means the path was cut off, so that gives an empty string
    // too.
    return N > 0 && N < std::size(Path) ? Utf8(Path) : std::string();
}

TAccess MemoryAccess(long long Id) {
    const HANDLE Process = ::OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(Id));
    if (Process) {
        ::CloseHandle(Process);
        return TAccess::Readable;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED ? TAccess::Denied : TAccess::Failed;
}

bool MayWaitForAndEnd(long long Id) {
    // The rights are granted together or not at all: one refused makes the whole open fail.
    const HANDLE Process = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                         FALSE, static_cast<DWORD>(Id));
    if (!Process)
        return false;
    ::CloseHandle(Process);
    return true;
}

bool WritesNoCoreFile(long long) {
    return true;
}

// An elevated administrator's debug privilege opens any process whatever its list says: removed from
// this process's token, for this process alone.
void GiveUpDebugRights() {
    HANDLE Token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &Token))
        return;
    TOKEN_PRIVILEGES Removed{};
    Removed.PrivilegeCount = 1;
    Removed.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
    if (::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &Removed.Privileges[0].Luid))
        ::AdjustTokenPrivileges(Token, FALSE, &Removed, 0, nullptr, nullptr);
    ::CloseHandle(Token);
}

} // namespace velmora::probe
