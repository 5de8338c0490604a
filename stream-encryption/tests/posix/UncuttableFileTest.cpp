// The one-pass decryption into files that can't be cut back, as the system gives them to a
// TFileStream: a pipe and a terminal can't seek, a device has a size no resize changes. Each is
// refused before anything is read or written.

#include "FaultCases.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::testing;
namespace fs = std::filesystem;

namespace {

// A descriptor closed on every way out.
class TDescriptor {
public:
    explicit TDescriptor(int Fd) noexcept : FFd(Fd) {}
    ~TDescriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    int Get() const noexcept { return FFd; }

private:
    int FFd;
};

// Whether a byte is waiting to be read from Fd, without waiting for one.
bool Waiting(int Fd) {
    ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
    char Byte;
    return ::read(Fd, &Byte, 1) > 0;
}

class UncuttableFile : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("velmora-uncuttable-" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        TMemoryStream Plain, Container;
        Fill(Plain, Pattern(Chunk + 5));
        EncryptAES256Stream(Pw, &Plain, &Container);
        Sealed = Contents(Container);
    }
    void TearDown() override { fs::remove_all(Dir); }

    // Decrypts Sealed from a pipe into the file Name: refused with Message, nothing read.
    void ExpectRefused(const std::string &Name, const char *Message) {
        TPipeStream In(Sealed);
        TFileStream Out(Name, fmCreate);
        EXPECT_TRUE(
            RaisesExactly<EUncuttableOutputError>([&] { DecryptAES256Sequential(Pw, &In, &Out); }, Message));
        EXPECT_EQ(In.BytesRead(), 0u);
    }

    const TBytes Pw = Password("uncuttable");
    fs::path Dir;
    TByteVector Sealed;
};

const char NotSeekable[] = "OutputStream cannot be cut back: it is not seekable.";

} // namespace

TEST_F(UncuttableFile, APipeIsRefused) {
    const std::string Fifo = (Dir / "fifo").string();
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    const TDescriptor Reader(::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(Reader.Get(), 0);
    ExpectRefused(Fifo, NotSeekable);
    EXPECT_FALSE(Waiting(Reader.Get())) << "bytes reached the pipe";
}

TEST_F(UncuttableFile, ATerminalIsRefused) {
    // Opening a terminal would make it this process's own if it leads a session without one.
    if (::getsid(0) == ::getpid())
        GTEST_SKIP() << "the test leads its session";
    const TDescriptor Master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(Master.Get(), 0);
    ASSERT_EQ(::grantpt(Master.Get()), 0);
    ASSERT_EQ(::unlockpt(Master.Get()), 0);
    ExpectRefused(::ptsname(Master.Get()), NotSeekable);
    EXPECT_FALSE(Waiting(Master.Get())) << "bytes reached the terminal";
}

TEST_F(UncuttableFile, ADeviceIsRefused) {
    ExpectRefused("/dev/null", "OutputStream cannot be cut back: its size does not follow a resize.");
}
