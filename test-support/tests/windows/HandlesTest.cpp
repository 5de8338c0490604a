// A HANDLE a test gets from the system itself is owned by the platform's owner, which closes it.

#include "testsupport/windows/Handles.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace velmora;
using namespace velmora::testing;

TEST(Handles, OwnsAHandleAndClosesIt) {
    const TScratchFolder Scratch;
    HANDLE Seen = INVALID_HANDLE_VALUE;
    {
        // CREATE_NEW fails if the file exists; the scratch folder is fresh, so the name is free.
        const native::TFileHandle File =
            Own(::CreateFileW(Scratch.Path("f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(File);
        Seen = Raw(File);
        DWORD Flags = 0;
        EXPECT_TRUE(::GetHandleInformation(Seen, &Flags));
    }
    DWORD Flags = 0;
    // The call fails for a handle that is no longer open, which shows that leaving the block
    // closed it.
    EXPECT_FALSE(::GetHandleInformation(Seen, &Flags));
}

TEST(Handles, NeitherWayOfGivingNoHandleIsOwned) {
    // Windows calls differ in how they report failure: CreateFileW gives INVALID_HANDLE_VALUE,
    // CreateEventW null, so both must count as empty.
    EXPECT_FALSE(Own(nullptr));
    EXPECT_FALSE(Own(INVALID_HANDLE_VALUE));
    EXPECT_EQ(Raw(native::TFileHandle()), INVALID_HANDLE_VALUE);
}
