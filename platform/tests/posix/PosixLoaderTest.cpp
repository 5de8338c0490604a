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

} // namespace

// In a child whose address space can't grow, loading a library that is there (libssl, which nothing
// here has loaded) fails for want of memory: std::bad_alloc, not "could not be loaded".
TEST(PosixLoader, LoadWithoutMemoryIsOutOfMemory) {
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        const long long Size = AddressSpace();
        const struct rlimit Limit {
            static_cast<rlim_t>(Size + 64 * 1024), static_cast<rlim_t>(Size + 64 * 1024)
        };
        if (Size < 0 || ::setrlimit(RLIMIT_AS, &Limit) != 0)
            ::_exit(10);
        // And no memory left on the heap either, as when the process is out of memory.
        void *volatile Taken = nullptr;
        for (std::size_t Block = std::size_t{1} << 20; Block >= 16; Block /= 2)
            do
                Taken = std::malloc(Block);
            while (Taken != nullptr);
        try {
            ::_exit(SystemLibraryLoader().Load("libssl.so.3") ? 2 : 1);
        } catch (const std::bad_alloc &) {
            ::_exit(0);
        } catch (...) {
            ::_exit(3);
        }
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_NE(WEXITSTATUS(Status), 2) << "libssl loaded in spite of the limit";
    EXPECT_NE(WEXITSTATUS(Status), 1) << "a load without memory looked like a missing library";
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    // With memory the same library loads, so it was there.
    TLibHandle Handle = SystemLibraryLoader().Load("libssl.so.3");
    EXPECT_NE(Handle, nullptr);
    if (Handle)
        SystemLibraryLoader().Free(Handle);
}

// Only the address space short, the heap as it was: the loader is refused a mapping (which it reports
// without a reason) or memory for its own records, and either way it was for want of memory. glibc's
// small libanl is a library nothing here loads otherwise.
TEST(PosixLoader, MappingRefusedForWantOfAddressSpaceIsOutOfMemory) {
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        const long long Size = AddressSpace();
        const struct rlimit Limit { static_cast<rlim_t>(Size), static_cast<rlim_t>(Size) };
        if (Size < 0 || ::setrlimit(RLIMIT_AS, &Limit) != 0)
            ::_exit(10);
        try {
            ::_exit(SystemLibraryLoader().Load("libanl.so.1") ? 2 : 1);
        } catch (const std::bad_alloc &) {
            ::_exit(LastLoadFailure() == ENOMEM ? 0 : 4);
        } catch (...) {
            ::_exit(3);
        }
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: looked like a missing library; 4: no reason kept";
}
#endif

// With every descriptor taken the library can't be opened: no memory is wanted, and the reason is kept
// for the message.
TEST(PosixLoader, LoadWithoutDescriptorsKeepsTheReason) {
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
        try {
            if (SystemLibraryLoader().Load("libanl.so.1"))
                ::_exit(2);
            ::_exit(LastLoadFailure() == EMFILE ? 0 : 1);
        } catch (...) {
            ::_exit(3);
        }
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: the reason was not kept; 2: loaded; 3: raised";
    // A load that works leaves no reason behind.
    TLibHandle Handle = SystemLibraryLoader().Load("libanl.so.1");
    ASSERT_NE(Handle, nullptr);
    EXPECT_EQ(LastLoadFailure(), 0);
    SystemLibraryLoader().Free(Handle);
}
