// A descriptor a test opens itself is owned by the platform's owner, which closes it.

#include "testsupport/posix/Handles.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::testing;

TEST(Handles, OwnsADescriptorAndClosesIt) {
    const TScratchFolder Scratch;
    int Descriptor = -1;
    {
        const native::TFileHandle File = Own(::open((Scratch / "f").c_str(), O_CREAT | O_WRONLY, 0600));
        ASSERT_TRUE(File);
        // The bare number outlives File, so it can be checked after the owner is gone.
        Descriptor = Raw(File);
        EXPECT_EQ(::fcntl(Descriptor, F_GETFD), 0);
    }
    // Nothing opens a file between the closing and this call, so the number cannot have been
    // reused and EBADF means it was closed.
    EXPECT_EQ(::fcntl(Descriptor, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(Handles, AFailedOpenOwnsNothing) {
    // open() gives -1 here, which counts as no descriptor.
    const native::TFileHandle File = Own(::open("/nonexistent/velmora", O_RDONLY));
    EXPECT_FALSE(File);
    EXPECT_EQ(Raw(File), -1);
}
