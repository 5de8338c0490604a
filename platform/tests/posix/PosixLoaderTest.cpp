// The system loader tells a library that is missing from a load that failed for want of memory.

#include "platform/Loader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;

namespace {

// How a load in a starved child ended, as its exit status; WrongReason is added when the reason the
// loader kept is not the one expected.
enum TOutcome { Loaded = 1, NotLoaded = 2, OutOfMemory = 3, Raised = 4, NotStarved = 5, WrongReason = 10 };

// Loads Library in a child that Starve has left without something, so this process keeps all it has.
int LoadStarved(const char *Library, void (*Starve)(), int Reason) {
    const pid_t Child = ::fork();
    if (Child == 0) {
        Starve();
        int Outcome = Raised;
        try {
            Outcome = SystemLibraryLoader().Load(Library) ? Loaded : NotLoaded;
        } catch (const std::bad_alloc &) {
            Outcome = OutOfMemory;
        } catch (...) {
        }
        ::_exit(Outcome + (LastLoadFailure() == Reason ? 0 : WrongReason));
    }
    int Status = 0;
    if (Child < 0 || ::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status))
        return -1;
    return WEXITSTATUS(Status);
}

// With memory, descriptors and all, the same library loads, so it was there; and leaves no reason.
void ExpectLoads(const char *Library) {
    TLibHandle Handle = SystemLibraryLoader().Load(Library);
    ASSERT_NE(Handle, nullptr) << Library;
    EXPECT_EQ(LastLoadFailure(), 0);
    SystemLibraryLoader().Free(Handle);
}

void TakeEveryDescriptor() {
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
}

} // namespace

// With every descriptor taken the library can't be opened: no memory is wanted, and the reason is kept
// for the message. glibc's small libanl is a library nothing here loads otherwise.
TEST(PosixLoader, LoadWithoutDescriptorsKeepsTheReason) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Their runtimes open files of their own while they check a call, and fail without descriptors.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    EXPECT_EQ(LoadStarved("libanl.so.1", TakeEveryDescriptor, EMFILE), NotLoaded);
    ExpectLoads("libanl.so.1");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
TEST(PosixLoader, LoadWithoutMemoryIsOutOfMemory) {
    GTEST_SKIP() << "the sanitizers need the address space";
}
#else
namespace {

// The process's address space in bytes, from /proc/self/status.
long long AddressSpace() {
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind("VmSize:", 0) == 0)
            return std::stoll(Line.substr(7)) * 1024;
    return -1;
}

// The address space can't grow past Slack bytes more.
void LimitAddressSpace(long long Slack) {
    const long long Size = AddressSpace();
    const auto Most = static_cast<rlim_t>(Size + Slack);
    const rlimit Limit{Most, Most};
    if (Size < 0 || ::setrlimit(RLIMIT_AS, &Limit) != 0)
        ::_exit(NotStarved);
}

void TakeEveryByte() {
    LimitAddressSpace(64 * 1024);
    // And no memory left on the heap either, as when the process is out of memory.
    void *volatile Taken = nullptr;
    for (std::size_t Block = std::size_t{1} << 20; Block >= 16; Block /= 2)
        do
            Taken = std::malloc(Block);
        while (Taken != nullptr);
}

} // namespace

// Loading a library that is there (libssl, which nothing here has loaded) without memory fails for want
// of it: std::bad_alloc, not "could not be loaded".
TEST(PosixLoader, LoadWithoutMemoryIsOutOfMemory) {
    EXPECT_EQ(LoadStarved("libssl.so.3", TakeEveryByte, ENOMEM), OutOfMemory);
    ExpectLoads("libssl.so.3");
}

// Only the address space short, the heap as it was: the loader is refused a mapping (which it reports
// without a reason) or memory for its own records, and either way it was for want of memory.
TEST(PosixLoader, MappingRefusedForWantOfAddressSpaceIsOutOfMemory) {
    EXPECT_EQ(LoadStarved(
                  "libanl.so.1", [] { LimitAddressSpace(0); }, ENOMEM),
              OutOfMemory);
}
#endif
