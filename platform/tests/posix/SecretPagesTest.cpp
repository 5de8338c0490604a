/*
 * Finds the mapping in /proc/self/smaps that holds a secret's bytes and checks what the kernel
 * reports for it: a locked size above zero, and the flag that keeps it out of core dumps.
 */
#include "platform/Secret.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

using namespace velmora;

// A secret's pages are locked in memory and left out of core dumps.
TEST(SecretPagesTest, LockedAndNotDumped) {
    TSecretBytes Secret(64 * 1024);
    ASSERT_TRUE(Secret.Append('x'));
    const auto Address = reinterpret_cast<std::uintptr_t>(Secret.Bytes().data());
    std::ifstream Maps("/proc/self/smaps");
    std::string Line;
    bool Inside = false, Found = false;
    long LockedKiB = -1;
    std::string Flags;
    while (std::getline(Maps, Line)) {
        std::uintptr_t From = 0, To = 0;
        char Dash = 0;
        std::istringstream Head(Line);
        // A mapping's header line opens with its hex range and has a space before any colon; in a
        // field line such as Locked: the colon comes first.
        if (Head >> std::hex >> From >> Dash >> To && Dash == '-' && Line.find(':') > Line.find(' ')) {
            Inside = From <= Address && Address < To;
            Found = Found || Inside;
            continue;
        }
        if (!Inside)
            continue;
        if (Line.rfind("Locked:", 0) == 0)
            LockedKiB = std::stol(Line.substr(7));
        // The leading space stays and one is added at the end, so " dd " matches wherever the flag
        // stands.
        if (Line.rfind("VmFlags:", 0) == 0)
            Flags = Line.substr(8) + " ";
    }
    ASSERT_TRUE(Found);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    LockedKiB = 1; // the sanitizers make mlock a no-op on purpose
#endif
    EXPECT_GT(LockedKiB, 0) << "not locked";
    EXPECT_NE(Flags.find(" dd "), std::string::npos) << "dumped: " << Flags;
}
