#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include "testsupport/Files.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/SystemTexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace velmora;
using velmora::testing::FileContent;
using velmora::testing::SystemText;
using velmora::testing::TSystemFailure;
namespace fs = std::filesystem;

namespace {

class FileStreamTest : public ::testing::Test {
protected:
    const velmora::testing::TScratchFolder Scratch;
};

} // namespace

TEST_F(FileStreamTest, ReadsAndWritesExactly) {
    const std::string Path = Scratch / "data.bin";
    {
        TFileStream Out(Path, fmCreate);
        Out.WriteBuffer("hello world", 11);
        EXPECT_EQ(Out.Size(), 11);
        EXPECT_EQ(Out.Position(), 11);
    }
    TFileStream In(Path, fmOpenRead);
    char Buffer[12] = {};
    In.ReadBuffer(Buffer, 5);
    EXPECT_EQ(std::string(Buffer, 5), "hello");
    EXPECT_THROW(In.ReadBuffer(Buffer, 7), EReadError) << "6 bytes left, 7 asked";
    EXPECT_THROW(In.WriteBuffer("x", 1), EWriteError) << "open mode is read only";
}

TEST_F(FileStreamTest, SetSizeTruncatesAndExtends) {
    const std::string Path = Scratch.Write("size.bin", "0123456789");
    TFileStream S(Path, fmCreate);
    EXPECT_EQ(S.Size(), 0) << "create mode truncates a file nobody holds";
    S.WriteBuffer("0123456789", 10);
    S.SetSize(4);
    EXPECT_EQ(S.Size(), 4);
    S.SetSize(1000);
    EXPECT_EQ(S.Size(), 1000);
    S.SetPosition(0);
    char Buffer[4];
    S.ReadBuffer(Buffer, 4);
    EXPECT_EQ(std::string(Buffer, 4), "0123");
}

TEST_F(FileStreamTest, OffsetsBeyondFourGiB) {
    const std::string Path = Scratch / "big.bin";
    TFileStream S(Path, fmCreate);
    const std::int64_t Far = (std::int64_t{5} << 30) + 3;
    S.SetSize(Far + 1);
    S.SetPosition(Far);
    S.WriteBuffer("z", 1);
    EXPECT_EQ(S.Size(), Far + 1);
    EXPECT_EQ(GetFileSize(Path), Far + 1);
    S.SetPosition(Far);
    char C = 0;
    S.ReadBuffer(&C, 1);
    EXPECT_EQ(C, 'z');
}

TEST_F(FileStreamTest, HeldFileRefusesEveryOtherOpening) {
    const std::string Content = "precious bytes";
    const std::string Path = Scratch.Write("held.txt", Content);
    fs::create_directories(Scratch.Dir() / "sub");
    fs::create_hard_link(Path, Scratch / "hard.txt");
    std::vector<std::string> Names = {Path, Scratch / "sub/../held.txt", Scratch / "hard.txt"};
    // Not every system lets every user make symbolic links (Windows needs a privilege for them).
    std::error_code NoSymlinks;
    fs::create_symlink(Path, Scratch / "soft.txt", NoSymlinks);
    if (!NoSymlinks)
        Names.push_back(Scratch / "soft.txt");

    for (const std::uint16_t HeldMode : {fmOpenRead, fmCreate}) {
        // In create mode the held file is emptied first; restore it so every check sees the bytes.
        if (HeldMode == fmCreate)
            Scratch.Write("held.txt", "");
        TFileStream Held(Path, HeldMode);
        if (HeldMode == fmCreate) {
            Held.WriteBuffer(Content.data(), static_cast<std::int64_t>(Content.size()));
            Held.Flush(); // the bytes are in the file before anyone else looks at it
        }
        for (const std::string &Name : Names) {
            SCOPED_TRACE(Name);
            EXPECT_THROW(TFileStream(Name, fmOpenRead), EFOpenError);
            EXPECT_THROW(TFileStream(Name, fmCreate), EFCreateError);
            // The size, because without sharing not even a reader gets in while the file is held.
            EXPECT_EQ(GetFileSize(Path), static_cast<std::int64_t>(Content.size()))
                << "a refused create must not truncate";
        }
        Held.Close();
        EXPECT_EQ(FileContent(Path), Content);
    }
    // Released on close: the file opens again.
    EXPECT_NO_THROW(TFileStream(Path, fmOpenRead));
}

TEST_F(FileStreamTest, OpenErrorsNameTheFullPathAndTheReason) {
    const fs::path Saved = fs::current_path();
    fs::current_path(Scratch.Dir());
    struct Case {
        std::uint16_t Mode;
        std::string Name;
        std::string Message;
    } Cases[] = {
        {fmOpenRead, "missing.bin",
         "Cannot open file \"" + Scratch / "missing.bin" + "\". " + SystemText(TSystemFailure::FileNotFound)},
        {fmCreate, "nodir/out.bin",
         "Cannot create file \"" + Scratch / "nodir/out.bin" + "\". " +
             SystemText(TSystemFailure::PathNotFound)},
        {fmOpenRead, "", "Cannot open file \"\". " + SystemText(TSystemFailure::PathNotFound)},
        {fmCreate, ".",
         "Cannot create file \"" + velmora::testing::FullFolderName(Scratch.Dir()) + "\". " +
             SystemText(TSystemFailure::Folder)},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        try {
            TFileStream S(C.Name, C.Mode);
            ADD_FAILURE() << "opened";
        } catch (const EFileStreamError &E) {
            EXPECT_EQ(std::string(E.what()), C.Message);
        }
    }
    fs::current_path(Saved);
    EXPECT_FALSE(fs::exists(Scratch.Dir() / "missing.bin"));
}

TEST_F(FileStreamTest, SharingConflictMessage) {
    const std::string Path = Scratch.Write("a.txt", "abc");
    TFileStream Held(Path, fmOpenRead);
    try {
        TFileStream Again(Path, fmCreate);
        FAIL() << "opened";
    } catch (const EFCreateError &E) {
        EXPECT_EQ(std::string(E.what()),
                  "Cannot create file \"" + Path + "\". " + SystemText(TSystemFailure::SharingViolation));
    }
}

TEST_F(FileStreamTest, FileSizeQuery) {
    const std::string Path = Scratch.Write("s.bin", "12345");
    EXPECT_EQ(GetFileSize(Path), 5);
    TFileStream Held(Path, fmOpenRead);
    EXPECT_EQ(GetFileSize(Path), 5) << "works while held";
    EXPECT_EQ(GetFileSize(Scratch / "nothing"), -1);
    EXPECT_EQ(GetFileSize(UnicodeString(u"")), -1);
}

TEST_F(FileStreamTest, CloseReleasesTheFileAndIsIdempotent) {
    const std::string Path = Scratch.Write("c.txt", "abc");
    TFileStream S(Path, fmCreate);
    S.WriteBuffer("xyz", 3);
    S.Close();
    S.Close();
    EXPECT_NO_THROW(TFileStream(Path, fmOpenRead)) << "no longer held";
    EXPECT_EQ(FileContent(Path), "xyz");
    EXPECT_THROW(S.WriteBuffer("q", 1), EWriteError) << "a closed stream moves nothing";
}

// The file keeps its position and size itself and writes on a thread; whatever mix of operations a
// caller makes, it must behave as a stream whose every write reached the file at once. A memory stream
// is the model: the same operations on both must give the same answers and the same bytes.
TEST_F(FileStreamTest, BehavesAsAnUnbufferedFileUnderAnyMixOfOperations) {
    const std::string Path = Scratch / "mix.bin";
    TMemoryStream Model;
    std::uint32_t State = 2024;
    const auto Next = [&](std::uint32_t Bound) {
        State = State * 1664525u + 1013904223u;
        return (State >> 8) % Bound;
    };
    TBytes Data(700 * 1024);
    for (std::size_t I = 0; I < Data.size(); ++I)
        Data[I] = static_cast<std::uint8_t>(I * 7 + I / 251);
    {
        TFileStream File(Path, fmCreate);
        for (int Step = 0; Step < 400; ++Step) {
            SCOPED_TRACE(Step);
            switch (Next(10)) {
            case 0: { // move anywhere, also past the end
                const std::int64_t To = Next(static_cast<std::uint32_t>(Model.Size() + 1000));
                EXPECT_EQ(File.Seek(To, TSeekOrigin::soBeginning), Model.Seek(To, TSeekOrigin::soBeginning));
                break;
            }
            case 1: { // resize, pending writes included
                const std::int64_t To = Next(3 * 1024 * 1024);
                File.SetSize(To);
                Model.SetSize(To);
                // Setting the size may move the position; where to is each stream's own affair.
                const std::int64_t At = Next(static_cast<std::uint32_t>(To + 1));
                File.SetPosition(At);
                Model.SetPosition(At);
                break;
            }
            case 2: { // read back from anywhere, across block boundaries and pending writes
                const std::int64_t From = Next(static_cast<std::uint32_t>(Model.Size() + 1));
                const std::int64_t Count = std::min<std::int64_t>(Model.Size() - From, Next(600 * 1024));
                File.SetPosition(From);
                Model.SetPosition(From);
                TBytes FromFile(static_cast<std::size_t>(Count)), FromModel(static_cast<std::size_t>(Count));
                File.ReadBuffer(FromFile.data(), Count);
                Model.ReadBuffer(FromModel.data(), Count);
                EXPECT_TRUE(FromFile == FromModel);
                break;
            }
            default: { // mostly writes, of any length up to well over a block
                const std::size_t From = Next(static_cast<std::uint32_t>(Data.size()));
                const auto Count =
                    static_cast<std::int64_t>(Next(static_cast<std::uint32_t>(Data.size() - From)));
                File.WriteBuffer(Data.data() + From, Count);
                Model.WriteBuffer(Data.data() + From, Count);
                break;
            }
            }
            EXPECT_EQ(File.Position(), Model.Position());
            EXPECT_EQ(File.Size(), Model.Size());
        }
        // No Close: the destructor still writes whatever is pending.
    }
    const std::string Written = FileContent(Path);
    ASSERT_EQ(static_cast<std::int64_t>(Written.size()), Model.Size());
    EXPECT_EQ(Written, std::string(reinterpret_cast<const char *>(Model.Memory()), Written.size()));
}

// A device has no size: sizing it is no error, so a command can write its output to /dev/null or NUL.
TEST_F(FileStreamTest, ADeviceOpensInCreateModeAndTakesWritesWithoutASize) {
    TFileStream Null(velmora::testing::NullDeviceName(), fmCreate);
    EXPECT_NO_THROW(Null.SetSize(1 << 20));
    Null.SetPosition(0);
    const TBytes Chunk(300 * 1024, 1);
    Null.WriteBuffer(Chunk.data(), static_cast<std::int64_t>(Chunk.size()));
    EXPECT_EQ(Null.Size(), 0);
    EXPECT_NO_THROW(Null.Close());
}

// Bytes written before a truncation must not come back after it, as a decryption that fails
// authentication relies on: the plaintext it wrote must be gone.
TEST_F(FileStreamTest, TruncationWinsOverEveryEarlierWrite) {
    const std::string Path = Scratch / "cut.bin";
    const std::string Bytes(600 * 1024, 'p');
    {
        TFileStream File(Path, fmCreate);
        File.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
        File.SetSize(10);
        File.SetSize(20);
        EXPECT_EQ(GetFileSize(Path), 20);
    }
    EXPECT_EQ(FileContent(Path), std::string(10, 'p') + std::string(10, '\0'));
}
