// Containers written into a file stream, whose write-behind blocks the cipher fills in place, against
// the same containers written into memory, where the cipher's own buffer is copied: the same bytes at
// every length around a chunk and a block, from any start, and an abort leaves the same bytes too. The
// file's run reads from memory or from a file, whose read-ahead blocks the cipher reads in place.

#include "FakeLibCrypto.h"
#include "FaultCases.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include "testsupport/Files.h"
#include "testsupport/ScratchFolder.h"

#include "platform/FileTransfer.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace velmora;
using namespace velmora::testing;

namespace {

const TBytes ThePassword = Password("file output");
constexpr std::int64_t Block = static_cast<std::int64_t>(TransferBlockSize);
constexpr std::int64_t Head = 36; // the container's bytes before the ciphertext

// Size and hash, so a failure prints a line, not the contents.
std::string Summary(const TByteVector &Bytes) {
    return Digest(Bytes.data(), Bytes.size());
}

class FileOutput : public ::testing::Test {
protected:
    void SetUp() override { Fake.FixedRandom = true; }
    std::string Path() const { return Scratch / "out"; }

    TByteVector FileBytes() const {
        std::ifstream In(Path(), std::ios::binary);
        return TByteVector(std::istreambuf_iterator<char>(In), {});
    }

    using TOperation = void (*)(const TBytes &, TStream *, TStream *, const TAES256ProgressEvent &);

    // Runs Operation from Input into memory and into the file, both holding Prefix before the output,
    // and returns what memory got; the file is left at Path(). Each run's outcome goes to its Outcome.
    // The file's run reads Input from a file of its own when FromFile says so.
    TByteVector RunBoth(TOperation Operation, const TByteVector &Input, const TByteVector &Prefix,
                        TProgressLog *Progress, TOutcome &IntoMemory, TOutcome &IntoFile, bool FromFile) {
        TMemoryStream Memory;
        Memory.WriteBuffer(Prefix.data(), static_cast<std::int64_t>(Prefix.size()));
        {
            TMemoryStream Source(TBytes(Input.begin(), Input.end()));
            IntoMemory = Outcome([&] {
                Operation(ThePassword, &Source, &Memory,
                          Progress ? Progress->Event() : TAES256ProgressEvent{});
            });
        }
        if (Progress)
            Progress->Values.clear();
        const std::string InputPath = Scratch / "in";
        if (FromFile) {
            TFileStream Written(InputPath, fmCreate);
            Written.WriteBuffer(Input.data(), static_cast<std::int64_t>(Input.size()));
            Written.Close();
        }
        TFileStream File(Path(), fmCreate);
        File.WriteBuffer(Prefix.data(), static_cast<std::int64_t>(Prefix.size()));
        TMemoryStream InMemory(TBytes(Input.begin(), Input.end()));
        std::unique_ptr<TFileStream> InFile;
        if (FromFile)
            InFile = std::make_unique<TFileStream>(InputPath, fmOpenRead);
        TStream *const Source = FromFile ? static_cast<TStream *>(InFile.get()) : &InMemory;
        IntoFile = Outcome([&] {
            Operation(ThePassword, Source, &File, Progress ? Progress->Event() : TAES256ProgressEvent{});
        });
        File.Close();
        return Contents(Memory);
    }

    TFakeLibCrypto Fake;
    const TScratchFolder Scratch;
};

} // namespace

// Lengths around a chunk (102400) and a write-behind or read-ahead block (262144), in plaintext and in
// the file's coordinates (the ciphertext starts 36 bytes in), from the start and from a few bytes in.
TEST_F(FileOutput, ContainersAndPlaintextMatchWhatMemoryGets) {
    const TByteVector Prefix = Pattern(5, 9);
    for (const bool FromFile : {false, true})
        for (const std::int64_t Size :
             {std::int64_t{0}, std::int64_t{1}, Chunk - 1, Chunk, Chunk + 1, Block - Head, Block - 1, Block,
              Block + 1, 3 * Block - Head + 1, std::int64_t{3 * 1024 * 1024 + 7}}) {
            for (const std::size_t Start : {std::size_t{0}, Prefix.size()}) {
                SCOPED_TRACE("plaintext of " + std::to_string(Size) + " bytes from " + std::to_string(Start) +
                             (FromFile ? ", read from a file" : ""));
                const TByteVector Plain = Pattern(static_cast<std::size_t>(Size), 3);
                const TByteVector Before(Prefix.begin(), Prefix.begin() + static_cast<std::ptrdiff_t>(Start));
                TOutcome IntoMemory, IntoFile;
                const TByteVector Container =
                    RunBoth(&EncryptAES256Stream, Plain, Before, nullptr, IntoMemory, IntoFile, FromFile);
                ASSERT_EQ(IntoMemory.Type, nullptr) << IntoMemory.Message;
                ASSERT_EQ(IntoFile.Type, nullptr) << IntoFile.Message;
                EXPECT_EQ(Summary(FileBytes()), Summary(Container)) << "encrypted";

                const TByteVector Sealed(Container.begin() + static_cast<std::ptrdiff_t>(Start),
                                         Container.end());
                TByteVector Expected = Before;
                Expected.insert(Expected.end(), Plain.begin(), Plain.end());
                const TByteVector Opened =
                    RunBoth(&DecryptAES256Stream, Sealed, Before, nullptr, IntoMemory, IntoFile, FromFile);
                ASSERT_EQ(IntoMemory.Type, nullptr) << IntoMemory.Message;
                ASSERT_EQ(IntoFile.Type, nullptr) << IntoFile.Message;
                EXPECT_EQ(Summary(Opened), Summary(Expected)) << "decrypted into memory";
                EXPECT_EQ(Summary(FileBytes()), Summary(Expected)) << "decrypted into the file";
            }
        }
}

// An abort after a chunk leaves the output sized, with every chunk so far written and nothing after it:
// in the file exactly what memory holds, before, at and past a block's end.
TEST_F(FileOutput, AnAbortLeavesWhatMemoryGets) {
    const TByteVector Plain = Pattern(static_cast<std::size_t>(10 * Chunk + 11), 4);
    TByteVector Container;
    {
        TMemoryStream Source(TBytes(Plain.begin(), Plain.end()));
        TMemoryStream Sealed;
        EncryptAES256Stream(ThePassword, &Source, &Sealed);
        Container = Contents(Sealed);
    }
    for (const bool FromFile : {false, true})
        for (const bool Encrypting : {true, false}) {
            for (const int AbortAt : {1, 2, 3, 7}) {
                SCOPED_TRACE(std::string(Encrypting ? "encrypting" : "decrypting") + ", abort at report " +
                             std::to_string(AbortAt) + (FromFile ? ", read from a file" : ""));
                TProgressLog Progress;
                Progress.AbortAt = AbortAt;
                TOutcome IntoMemory, IntoFile;
                const TByteVector Left = Encrypting ? RunBoth(&EncryptAES256Stream, Plain, {}, &Progress,
                                                              IntoMemory, IntoFile, FromFile)
                                                    : RunBoth(&DecryptAES256Stream, Container, {}, &Progress,
                                                              IntoMemory, IntoFile, FromFile);
                ASSERT_EQ(IntoMemory.Type, nullptr) << IntoMemory.Message;
                ASSERT_EQ(IntoFile.Type, nullptr) << IntoFile.Message;
                EXPECT_EQ(Summary(FileBytes()), Summary(Left));
            }
        }
}
