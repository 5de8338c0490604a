#pragma once
// Each system's half of velmora_memory_probe: starting a program, and opening its memory as another
// process of the same user would.

#include <memory>
#include <string>
#include <vector>

namespace velmora::probe {

// A started program, its standard input a pipe held open, so that a program reading it waits. Ended
// (killed, and waited for) when it goes.
class TStarted {
public:
    virtual ~TStarted() = default;
    virtual long long Id() const = 0;
    virtual bool Running() = 0;
};

// Arguments[0] with the rest as its arguments; null when it could not be started.
std::unique_ptr<TStarted> Start(const std::vector<std::string> &Arguments);

// This probe's command line in UTF-8, and the file it runs from.
std::vector<std::string> CommandLine(int Argc, char **Argv);
std::string OwnPath();

enum class TAccess { Readable, Denied, Failed };

// Whether this process may open process Id for reading its memory.
TAccess MemoryAccess(long long Id);
// Whether it may still do what a user's other process needs: wait for Id and end it.
bool MayWaitForAndEnd(long long Id);

// Whether process Id can write no core file of itself: on Linux its core-file limit is 0, soft and
// hard; Windows writes none.
bool WritesNoCoreFile(long long Id);

// Gives up what lets an administrator read any process (CAP_SYS_PTRACE, the debug privilege), so that
// this process is one more of the user's own.
void GiveUpDebugRights();

} // namespace velmora::probe
