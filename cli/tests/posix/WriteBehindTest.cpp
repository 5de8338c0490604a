#include "WriteBehind.h"
#include "FdStream.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::cli;

namespace {

std::vector<std::uint8_t> Contents(int Fd) {
    std::vector<std::uint8_t> Data(static_cast<std::size_t>(::lseek(Fd, 0, SEEK_END)));
    if (!Data.empty()) {
        EXPECT_EQ(::pread(Fd, Data.data(), Data.size(), 0), static_cast<ssize_t>(Data.size()));
    }
    return Data;
}

} // namespace

// Whatever the library does to its output, the file ends up as a plain memory stream would: the same
// writes, seeks and resizes in random order, across block boundaries, checked against one.
TEST(WriteBehindTest, EndsUpAsAPlainStreamWould) {
    std::string Name = (std::filesystem::temp_directory_path() / "velmora-write-behind-XXXXXX").string();
    const int Fd = ::mkstemp(Name.data());
    ASSERT_GE(Fd, 0);
    ::unlink(Name.c_str());
    TFdStream File(Fd);
    TMemoryStream Model;
    std::mt19937 Random(7);
    std::int64_t Written = 0;
    {
        TWriteBehindStream Stream(File);
        const std::int64_t Block = TWriteBehindStream::BlockSize;
        std::vector<std::uint8_t> Data(3 * Block);
        for (auto &B : Data)
            B = static_cast<std::uint8_t>(Random());
        for (int Step = 0; Step < 300; ++Step) {
            const unsigned Kind = Random() % 10;
            if (Kind < 6) {
                const std::int64_t Count = Kind == 0 ? Block + static_cast<std::int64_t>(Random() % Block)
                                                     : static_cast<std::int64_t>(Random() % 150000);
                const std::int64_t From = static_cast<std::int64_t>(Random() % (Data.size() - Count));
                Stream.WriteBuffer(Data.data() + From, Count);
                Model.WriteBuffer(Data.data() + From, Count);
                Written += Count;
            } else if (Kind < 8) {
                const std::int64_t To = static_cast<std::int64_t>(Random() % (4 * Block));
                EXPECT_EQ(Stream.Seek(To, TSeekOrigin::soBeginning),
                          Model.Seek(To, TSeekOrigin::soBeginning));
            } else if (Kind == 8) {
                const std::int64_t Size = static_cast<std::int64_t>(Random() % (4 * Block));
                Stream.SetSize(Size);
                Model.SetSize(Size);
                // A file keeps its position past a cut; the model clamps it, so both are put in one place.
                Stream.SetPosition(Model.Position());
            } else {
                EXPECT_EQ(Stream.Size(), Model.Size());
                EXPECT_EQ(Stream.Position(), Model.Position());
            }
        }
        Stream.Flush();
        EXPECT_EQ(Stream.BytesWritten(), Written);
        EXPECT_EQ(Stream.LastError(), 0);
    }
    const auto Got = Contents(Fd);
    ASSERT_EQ(static_cast<std::int64_t>(Got.size()), Model.Size());
    EXPECT_TRUE(std::equal(Got.begin(), Got.end(), Model.Memory())) << "the file differs from the model";
}

// A failed write is reported, at a later write or at the flush, with the system's reason; nothing is
// counted as written.
TEST(WriteBehindTest, FailedWriteIsReported) {
    const int Fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    TFdStream File(Fd);
    TWriteBehindStream Stream(File);
    const std::vector<std::uint8_t> Data(102400, 0xAB);
    bool Failed = false;
    try {
        for (int I = 0; I < 100; ++I)
            Stream.WriteBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
        Stream.Flush();
    } catch (const EWriteError &) {
        Failed = true;
    }
    EXPECT_TRUE(Failed);
    EXPECT_EQ(Stream.LastError(), ENOSPC);
    EXPECT_EQ(Stream.BytesWritten(), 0);
    EXPECT_THROW(Stream.Flush(), EWriteError) << "the failure stays";
}
