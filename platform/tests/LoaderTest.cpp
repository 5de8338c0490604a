#include "platform/Loader.h"
#include "platform/Clock.h"
#include "testsupport/FakeLoaders.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::TCountingLoader;

TEST(Loader, SystemLoaderFindsLibCrypto) {
    TLibHandle H = LoadSharedLibrary(VELMORA_TEST_LIBRARY);
    ASSERT_NE(H, nullptr);
    EXPECT_NE(GetSharedLibraryProc(H, "RAND_bytes"), nullptr);
    EXPECT_EQ(GetSharedLibraryProc(H, "rand_bytes"), nullptr) << "names match exactly";
    FreeSharedLibrary(H);
    EXPECT_EQ(LoadSharedLibrary("libvelmora-does-not-exist.so"), nullptr);
}

TEST(Loader, ScopedFakeReplacesAndRestores) {
    TCountingLoader Fake(TCountingLoader::Succeed);
    {
        TScopedLibraryLoader Scope(Fake);
        EXPECT_EQ(&CurrentLibraryLoader(), &Fake);
        FreeSharedLibrary(LoadSharedLibrary("anything"));
    }
    EXPECT_EQ(Fake.Loads, 1);
    EXPECT_EQ(Fake.Frees, 1);
    EXPECT_EQ(&CurrentLibraryLoader(), &SystemLibraryLoader());
}

TEST(Clock, CounterIsMonotonic) {
    EXPECT_GE(PerformanceFrequency(), 1000000);
    const std::int64_t A = PerformanceCounter();
    EXPECT_GE(PerformanceCounter(), A);
}
