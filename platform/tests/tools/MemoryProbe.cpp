// velmora_memory_probe PROGRAM [ARGUMENT...]: starts PROGRAM with its standard input held open and
// tells whether, once started, another process of the same user (this one) can no longer open its
// memory for reading, while still able to wait for it and end it, and that it writes no core file. A copy of
// the probe, started the same way and forbidding nothing, must be readable: otherwise the check tells
// nothing. Exit status 0 when so, 1 when PROGRAM ended, or stayed readable for a minute, 2 when the check
// can't tell. "velmora_memory_probe --wait" waits until its standard input ends.

#include "ProbeSystem.h"

#include <chrono>
#include <cstdio>
#include <thread>

using namespace velmora::probe;

namespace {

int Fail(int Status, const std::string &Why) {
    std::fprintf(stderr, "velmora_memory_probe: %s\n", Why.c_str());
    return Status;
}

} // namespace

int main(int Argc, char **Argv) {
    const std::vector<std::string> Arguments = CommandLine(Argc, Argv);
    if (Arguments.size() == 2 && Arguments[1] == "--wait") {
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (Arguments.size() < 2)
        return Fail(2, "usage: velmora_memory_probe PROGRAM [ARGUMENT...]");
    GiveUpDebugRights();

    const std::unique_ptr<TStarted> Plain = Start({OwnPath(), "--wait"});
    if (!Plain)
        return Fail(2, "cannot start a copy of the probe");
    if (MemoryAccess(Plain->Id()) != TAccess::Readable)
        return Fail(2, "a process that forbids nothing can't be read either: this check tells nothing");

    const std::vector<std::string> Command(Arguments.begin() + 1, Arguments.end());
    const std::unique_ptr<TStarted> Program = Start(Command);
    if (!Program)
        return Fail(2, "cannot start " + Command.front());
    // It closes itself while it starts: until then it is readable like any other process.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < Deadline) {
        const TAccess Access = MemoryAccess(Program->Id());
        if (Access == TAccess::Denied) {
            if (!MayWaitForAndEnd(Program->Id()))
                return Fail(1, Command.front() + " can't be waited for or ended by the user's processes");
            if (!WritesNoCoreFile(Program->Id()))
                return Fail(1, Command.front() + " may still write a core file");
            return 0;
        }
        if (!Program->Running())
            return Fail(1, Command.front() + " ended while another process of the user could read it");
        if (Access == TAccess::Failed)
            return Fail(2, "cannot tell whether " + Command.front() + " can be read");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Fail(1, Command.front() + " stayed readable by another process of the user");
}
