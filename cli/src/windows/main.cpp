// velmora-cli on Windows: the arguments as UTF-16 from the system, passed on as UTF-8, so that file
// names outside the ANSI code page arrive intact.

#include "Cli.h"

#include "platform/UnicodeString.h"

#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

int main() {
    int Count = 0;
    wchar_t **Wide = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
    std::vector<std::string> Arguments;
    for (int I = 0; Wide && I < Count; ++I)
        Arguments.push_back(velmora::UnicodeToUtf8(reinterpret_cast<const char16_t *>(Wide[I])));
    if (Wide)
        ::LocalFree(Wide);
    std::vector<char *> Argv;
    for (std::string &Argument : Arguments)
        Argv.push_back(Argument.data());
    Argv.push_back(nullptr);
    return velmora::cli::RunCli(static_cast<int>(Arguments.size()), Argv.data());
}
