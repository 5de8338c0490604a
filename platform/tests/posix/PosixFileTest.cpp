// What only POSIX gives the shared file tests: a file-size limit that makes a write fail on demand, and
// /dev/null as the device every system has.

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
namespace fs = std::filesystem;

namespace {

class PosixFileTest : public ::testing::Test {
protected:
    const velmora::testing::TScratchFolder Scratch;
};

} // namespace

// A write that fails on its way to the file must never pass for a success: it fails a later Write
// within a few blocks of it, or Flush, and Close, each with the system's reason.
TEST_F(PosixFileTest, AWriteThatFailsLaterStillFails) {
    const std::string Path = Scratch / "limited.bin";
    // The file-size limit is the one failure every file system gives on demand.
    struct rlimit Saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
    const auto PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit Limited = Saved;
    Limited.rlim_cur = 300 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Limited), 0);

    const TBytes Chunk(100 * 1024, 0x5A);
    for (const bool CloseOnly : {false, true}) {
        SCOPED_TRACE(CloseOnly);
        const std::string TooLarge = std::string("Stream write error. ") + std::strerror(EFBIG);
        TFileStream File(Path, fmCreate);
        int FailedAt = -1; // the chunk whose write raised
        for (int I = 0; I < 20 && FailedAt < 0; ++I) {
            try {
                File.WriteBuffer(Chunk.data(), static_cast<std::int64_t>(Chunk.size()));
            } catch (const EWriteError &E) {
                FailedAt = I;
                EXPECT_EQ(E.what(), TooLarge);
            }
        }
        // Chunk 3 is the first past the limit; the writing is at most three blocks (768 KiB) behind.
        EXPECT_GE(FailedAt, 3);
        EXPECT_LE(FailedAt, 3 + 8) << "the failure was reported too late";
        if (!CloseOnly) {
            try {
                File.Flush();
                ADD_FAILURE() << "flushed without an error";
            } catch (const EWriteError &E) {
                EXPECT_EQ(E.what(), TooLarge);
            }
        }
        try {
            File.Close();
            ADD_FAILURE() << "closed without an error";
        } catch (const EWriteError &E) {
            EXPECT_EQ(std::string(E.what()), std::string("Stream write error. ") + std::strerror(EFBIG));
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, PreviousHandler);
}

// The lock that keeps a second opening off a file holds for a device too, within the process.
TEST_F(PosixFileTest, AHeldDeviceRefusesASecondOpening) {
    TFileStream Null("/dev/null", fmCreate);
    EXPECT_THROW(TFileStream("/dev/null", fmCreate), EFCreateError) << "still held within the process";
    EXPECT_NO_THROW(Null.Close());
}

// Growing a file reserves its blocks at once, so a disk too full for the new size fails in SetSize,
// not in a write later. Where the test folder's file system can't reserve, only the size is set.
TEST_F(PosixFileTest, SetSizeReservesTheSpace) {
    const std::string Name = Scratch / "reserved";
    {
        TFileStream Probe(Name, fmCreate);
        if (::fallocate(static_cast<int>(Probe.Handle()), FALLOC_FL_KEEP_SIZE, 0, 4096) != 0)
            GTEST_SKIP() << "the file system can't reserve space: " << std::strerror(errno);
    }
    TFileStream File(Name, fmCreate);
    File.SetSize(1 << 20);
    struct stat Info {};
    ASSERT_EQ(::fstat(static_cast<int>(File.Handle()), &Info), 0);
    EXPECT_EQ(Info.st_size, 1 << 20);
    EXPECT_GE(static_cast<std::int64_t>(Info.st_blocks) * 512, 1 << 20) << "blocks reserved";
    File.SetSize(10);
    EXPECT_EQ(File.Size(), 10) << "shrinking still cuts";
}
