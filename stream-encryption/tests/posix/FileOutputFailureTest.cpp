// The operations onto real files that fail: a file-size limit lowered while the operation runs makes
// the writes the file already has room for fail on their way from the stream's own thread, which only
// the operation's flush can still report; /dev/full fails the first write at once.

#include "FakeLibCrypto.h"
#include "FaultCases.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::testing;
namespace fs = std::filesystem;

namespace {

const TBytes ThePassword = Password("file password");
constexpr std::int64_t PlainSize = 30 * Chunk + 17;

class FileOutputFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
        PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        TFileStream Plain(Path("plain"), fmCreate);
        const TByteVector Bytes = Pattern(PlainSize);
        Plain.WriteBuffer(Bytes.data(), PlainSize);
        Plain.Close();
    }
    void TearDown() override {
        ::setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, PreviousHandler);
    }

    std::string Path(const std::string &Name) const { return Scratch / Name; }

    // Progress that, at its first report, lets the file grow no further than Limit bytes: the output
    // is already sized, so only the writes that reach past Limit fail.
    TAES256ProgressEvent LimitAt(std::int64_t Limit) {
        return [this, Limit](double, bool &) {
            ++Reports;
            if (Reports != 1)
                return;
            struct rlimit Limited = Saved;
            Limited.rlim_cur = static_cast<rlim_t>(Limit);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Limited), 0);
        };
    }

    const TScratchFolder Scratch;
    struct rlimit Saved {};
    void (*PreviousHandler)(int) = nullptr;
    int Reports = 0;
};

const std::string TooLarge = std::string("Stream write error. ") + std::strerror(EFBIG);

} // namespace

// The limit falls within the last chunk or the tag: the call raises the write error with the reason,
// though every Write was taken.
TEST_F(FileOutputFailure, AWriteThatFailsNearTheEndFailsTheCall) {
    TFakeLibCrypto Fake;
    {
        TFileStream Plain(Path("plain"), fmOpenRead);
        TFileStream Container(Path("container"), fmCreate);
        EncryptAES256Stream(ThePassword, &Plain, &Container);
        Container.Close();
    }
    const std::int64_t ContainerSize = PlainSize + 52;
    for (const std::int64_t Limit : {ContainerSize - 1, ContainerSize - 16, ContainerSize - 17 - 1000}) {
        SCOPED_TRACE("encrypting, limit " + std::to_string(Limit));
        Reports = 0;
        TFileStream Plain(Path("plain"), fmOpenRead);
        TFileStream Out(Path("out"), fmCreate);
        EXPECT_TRUE(RaisesExactly<EWriteError>(
            [&] { EncryptAES256Stream(ThePassword, &Plain, &Out, LimitAt(Limit)); }, TooLarge));
        ::setrlimit(RLIMIT_FSIZE, &Saved);
    }
    for (const std::int64_t Limit : {PlainSize - 1, PlainSize - 1000}) {
        SCOPED_TRACE("decrypting, limit " + std::to_string(Limit));
        Reports = 0;
        TFileStream Container(Path("container"), fmOpenRead);
        TFileStream Out(Path("out"), fmCreate);
        EXPECT_TRUE(RaisesExactly<EWriteError>(
            [&] { DecryptAES256Stream(ThePassword, &Container, &Out, LimitAt(Limit)); }, TooLarge));
        ::setrlimit(RLIMIT_FSIZE, &Saved);
    }
}

// A limit hit early is reported within a few chunks, not at the end.
TEST_F(FileOutputFailure, AFailedWriteIsReportedWithinAFewChunks) {
    TFakeLibCrypto Fake;
    TFileStream Plain(Path("plain"), fmOpenRead);
    TFileStream Out(Path("out"), fmCreate);
    constexpr std::int64_t Limit = 3 * Chunk;
    EXPECT_TRUE(RaisesExactly<EWriteError>(
        [&] { EncryptAES256Stream(ThePassword, &Plain, &Out, LimitAt(Limit)); }, TooLarge));
    // Chunk 3 is the first to reach past the limit; the file is written at most 768 KiB behind.
    EXPECT_LE(Reports, 3 + 9);
}

// The sizing and a device that takes no bytes fail at once, from the call, with the reason.
TEST_F(FileOutputFailure, SizingAndDeviceFailuresNameTheReason) {
    TFakeLibCrypto Fake;
    {
        struct rlimit Limited = Saved;
        Limited.rlim_cur = static_cast<rlim_t>(PlainSize);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Limited), 0);
        TFileStream Plain(Path("plain"), fmOpenRead);
        TFileStream Out(Path("out"), fmCreate);
        EXPECT_TRUE(
            RaisesExactly<EWriteError>([&] { EncryptAES256Stream(ThePassword, &Plain, &Out); }, TooLarge));
        ::setrlimit(RLIMIT_FSIZE, &Saved);
    }
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TFileStream Plain(Path("plain"), fmOpenRead);
    TFileStream Full("/dev/full", fmCreate);
    EXPECT_TRUE(RaisesExactly<EWriteError>([&] { EncryptAES256Stream(ThePassword, &Plain, &Full); },
                                           std::string("Stream write error. ") + std::strerror(ENOSPC)));
}
