// More than 4 GiB through encryption and decryption, with no disk: the plaintext is generated as it is
// read and the outputs are hashed as they are written, so 64-bit offsets, sizes and counts are proven
// end to end. The decryption reads a container that an independent EVP encryption produces on the fly
// from the same generated plaintext, with the salt, IV and tag the library wrote.

#include "EvpReference.h"
#include "LibCrypto.h"
#include "TestSupport.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr std::int64_t Chunk = 102400;
// Past 2^32 by a chunk and an odd remainder.
constexpr std::int64_t PlainSize = (std::int64_t{1} << 32) + Chunk + 4321;

std::uint64_t Word(std::uint64_t Index) { // splitmix64
    std::uint64_t Z = Index * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    return Z ^ (Z >> 31);
}

// The plaintext byte at every offset, produced eight at a time.
void Generate(std::int64_t Offset, std::uint8_t *Out, std::int64_t Count) {
    while (Count > 0 && Offset % 8 != 0) {
        const std::uint64_t W = Word(static_cast<std::uint64_t>(Offset / 8));
        *Out++ = static_cast<std::uint8_t>(W >> (8 * (Offset % 8)));
        ++Offset, --Count;
    }
    for (; Count >= 8; Offset += 8, Out += 8, Count -= 8) {
        const std::uint64_t W = Word(static_cast<std::uint64_t>(Offset / 8));
        std::memcpy(Out, &W, 8); // the tests run on little-endian machines; both sides use the same bytes
    }
    for (std::int64_t I = 0; I < Count; ++I)
        Out[I] = static_cast<std::uint8_t>(Word(static_cast<std::uint64_t>(Offset / 8)) >> (8 * I));
}

// A fast order-sensitive hash of a byte sequence however it is split into pieces; it catches lost,
// repeated or changed bytes, which is all these tests need.
class THasher {
public:
    void Add(const std::uint8_t *Bytes, std::int64_t Count) {
        FCount += Count;
        while (Count > 0 && FPending != 0)
            Take(*Bytes++), --Count;
        for (; Count >= 8; Bytes += 8, Count -= 8) {
            std::uint64_t W;
            std::memcpy(&W, Bytes, 8);
            Mix(W);
        }
        while (Count-- > 0)
            Take(*Bytes++);
    }
    std::uint64_t Value() const { return FState ^ FWord ^ static_cast<std::uint64_t>(FCount); }
    std::int64_t Count() const { return FCount; }

private:
    void Take(std::uint8_t B) {
        FWord |= std::uint64_t{B} << (8 * FPending);
        if (++FPending == 8)
            Mix(FWord), FWord = 0, FPending = 0;
    }
    void Mix(std::uint64_t W) {
        const std::uint64_t X = (FState ^ W) * 0x9FB21C651E98DF25ull;
        FState = (X << 29) | (X >> 35);
    }
    std::uint64_t FState = 0x243F6A8885A308D3ull;
    std::uint64_t FWord = 0;
    int FPending = 0;
    std::int64_t FCount = 0;
};

// The generated plaintext, to be read once in sequence; it hashes what it hands out.
class TGeneratedStream : public TStream {
public:
    std::int64_t Read(void *Buffer, std::int64_t Count) override {
        const std::int64_t N = std::min(Count, PlainSize - FPosition);
        if (N <= 0 || FPosition != Hash.Count())
            return 0; // only in sequence
        Generate(FPosition, static_cast<std::uint8_t *>(Buffer), N);
        Hash.Add(static_cast<std::uint8_t *>(Buffer), N);
        FPosition += N;
        return N;
    }
    std::int64_t Write(const void *, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
        FPosition = (Origin == TSeekOrigin::soBeginning ? 0
                     : Origin == TSeekOrigin::soCurrent ? FPosition
                                                        : PlainSize) +
                    Offset;
        return FPosition;
    }
    std::int64_t Size() override { return PlainSize; }
    void SetSize(std::int64_t) override { throw EWriteError(); }

    THasher Hash;

private:
    std::int64_t FPosition = 0;
};

// An output that must be written in sequence: it keeps the container's header and tag and hashes the
// bytes between them (or everything, when Middle covers all).
class THashingStream : public TStream {
public:
    THashingStream(std::int64_t HeadSize, std::int64_t TailSize) : FHeadSize(HeadSize), FTailSize(TailSize) {}

    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Write(const void *Buffer, std::int64_t Count) override {
        if (Count <= 0 || FPosition != FWritten || FWritten + Count > FSize)
            return 0; // only in sequence, within size
        const auto *P = static_cast<const std::uint8_t *>(Buffer);
        for (std::int64_t Done = 0; Done < Count;) {
            const std::int64_t At = FPosition + Done;
            const std::int64_t TailStart = FSize - FTailSize;
            std::int64_t N;
            if (At < FHeadSize) {
                N = std::min(Count - Done, FHeadSize - At);
                std::memcpy(Head + At, P + Done, static_cast<std::size_t>(N));
            } else if (At < TailStart) {
                N = std::min(Count - Done, TailStart - At);
                Hash.Add(P + Done, N);
            } else {
                N = Count - Done;
                std::memcpy(Tail + (At - TailStart), P + Done, static_cast<std::size_t>(N));
            }
            Done += N;
        }
        FPosition += Count;
        FWritten += Count;
        return Count;
    }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
        FPosition = (Origin == TSeekOrigin::soBeginning ? 0
                     : Origin == TSeekOrigin::soCurrent ? FPosition
                                                        : FSize) +
                    Offset;
        return FPosition;
    }
    std::int64_t Size() override { return FSize; }
    void SetSize(std::int64_t Value) override {
        FSize = Value;
        ++SizeChanges;
    }

    std::uint8_t Head[36] = {};
    std::uint8_t Tail[16] = {};
    THasher Hash;
    int SizeChanges = 0;
    std::int64_t Written() const { return FWritten; }

private:
    std::int64_t FHeadSize, FTailSize;
    std::int64_t FSize = 0, FPosition = 0, FWritten = 0;
};

struct TContextFree {
    void operator()(EVP_CIPHER_CTX *C) const { EVP_CIPHER_CTX_free(C); }
};

// The container the library should have written, with its header and tag: the ciphertext is made on
// the fly by an independent encryption, so it must be read in sequence from offset 36.
class TContainerStream : public TStream {
public:
    TContainerStream(const std::uint8_t *Header, const std::uint8_t *Tag, const TByteVector &Key)
        : FContext(EVP_CIPHER_CTX_new()) {
        std::memcpy(FHeader, Header, 36);
        std::memcpy(FTag, Tag, 16);
        EXPECT_EQ(EVP_EncryptInit_ex(FContext.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(EVP_CIPHER_CTX_ctrl(FContext.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr), 1);
        EXPECT_EQ(EVP_EncryptInit_ex(FContext.get(), nullptr, nullptr, Key.data(), Header + 24), 1);
    }

    std::int64_t Read(void *Buffer, std::int64_t Count) override {
        auto *Out = static_cast<std::uint8_t *>(Buffer);
        const std::int64_t Size = PlainSize + 52;
        const std::int64_t N = std::min(Count, Size - FPosition);
        if (N <= 0)
            return 0;
        if (FPosition + N <= 36) {
            std::memcpy(Out, FHeader + FPosition, static_cast<std::size_t>(N));
        } else if (FPosition >= Size - 16) {
            std::memcpy(Out, FTag + (FPosition - (Size - 16)), static_cast<std::size_t>(N));
        } else {
            // Ciphertext only, in sequence, within one read.
            if (FPosition != 36 + Hash.Count() || FPosition + N > Size - 16)
                return 0;
            if (static_cast<std::int64_t>(FPlain.size()) < N)
                FPlain.resize(static_cast<std::size_t>(N));
            Generate(FPosition - 36, FPlain.data(), N);
            int Produced = 0;
            if (EVP_EncryptUpdate(FContext.get(), Out, &Produced, FPlain.data(), static_cast<int>(N)) != 1 ||
                Produced != N)
                return 0;
            Hash.Add(Out, N);
        }
        FPosition += N;
        return N;
    }
    std::int64_t Write(const void *, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
        FPosition = (Origin == TSeekOrigin::soBeginning ? 0
                     : Origin == TSeekOrigin::soCurrent ? FPosition
                                                        : PlainSize + 52) +
                    Offset;
        return FPosition;
    }
    std::int64_t Size() override { return PlainSize + 52; }
    void SetSize(std::int64_t) override { throw EWriteError(); }

    THasher Hash; // of the ciphertext handed out

private:
    std::unique_ptr<EVP_CIPHER_CTX, TContextFree> FContext;
    std::uint8_t FHeader[36], FTag[16];
    TByteVector FPlain;
    std::int64_t FPosition = 0;
};

struct TProgressSummary {
    std::int64_t Calls = 0;
    double Last = -1;
    TAES256ProgressEvent Event() {
        return [this](double Progress, bool &) { ++Calls, Last = Progress; };
    }
};

} // namespace

TEST(LargeStream, MoreThanFourGiBRoundTripsWithSixtyFourBitCounts) {
    const TBytes ThePassword = Password("large stream password");
    const std::int64_t Chunks = (PlainSize + Chunk - 1) / Chunk;

    TGeneratedStream Plain;
    THashingStream Container(36, 16);
    TProgressSummary EncryptProgress;
    EncryptAES256Stream(ThePassword, &Plain, &Container, EncryptProgress.Event());
    ASSERT_EQ(Container.Size(), PlainSize + 52);
    ASSERT_EQ(Container.Written(), PlainSize + 52) << "every byte written once, in sequence";
    EXPECT_EQ(Container.SizeChanges, 1);
    EXPECT_EQ(Plain.Hash.Count(), PlainSize) << "the whole input read once, in sequence";
    EXPECT_EQ(0, std::memcmp(Container.Head, "KVOGCM01", 8));
    EXPECT_EQ(EncryptProgress.Calls, Chunks);
    EXPECT_EQ(EncryptProgress.Last, 100.0);

    const TByteVector Key =
        ReferenceKey(ThePassword, TByteVector(Container.Head + 8, Container.Head + 24), ProductIterations);
    TContainerStream Source(Container.Head, Container.Tail, Key);
    THashingStream Back(0, 0);
    TProgressSummary DecryptProgress;
    DecryptAES256Stream(ThePassword, &Source, &Back, DecryptProgress.Event()); // raises unless authentic

    EXPECT_EQ(Source.Hash.Count(), PlainSize);
    EXPECT_EQ(Source.Hash.Value(), Container.Hash.Value())
        << "the library's ciphertext is the independent one";
    ASSERT_EQ(Back.Written(), PlainSize);
    EXPECT_EQ(Back.Size(), PlainSize);
    EXPECT_EQ(Back.Hash.Value(), Plain.Hash.Value()) << "the plaintext came back";
    EXPECT_EQ(DecryptProgress.Calls, Chunks);
    EXPECT_EQ(DecryptProgress.Last,
              static_cast<double>(PlainSize + 36) / static_cast<double>(PlainSize + 52) * 100.0);
}

TEST(LargeStream, PasswordLongerThanPbkdf2CanTakeIsRefused) {
    LoadLibCrypto();
    const TBytes Long(static_cast<std::size_t>(INT_MAX) + 1, 'x');
    std::uint8_t Salt[16] = {}, Key[32] = {};
    EXPECT_TRUE(
        RaisesExactly<EArgumentException>([&] { DeriveKey(Long, Salt, Key); }, "Password is too long."));
}

// Without a size to check first, the one-pass form refuses the chunk that would take GCM past its
// limit, with the sized form's message, rather than let the cipher fail. 64 GiB of zeros through the
// cipher: the slowest test here.
TEST(LargeStream, SequentialInputPastTheGcmLimitIsRefusedWhenReached) {
    constexpr std::int64_t Limit = (std::int64_t{1} << 36) - 32;
    class TZeros : public TStream {
    public:
        std::int64_t Read(void *Buffer, std::int64_t Count) override {
            const std::int64_t N = std::min(Count, Limit + 1 - Given);
            std::memset(Buffer, 0, static_cast<std::size_t>(std::max<std::int64_t>(N, 0)));
            Given += std::max<std::int64_t>(N, 0);
            return std::max<std::int64_t>(N, 0);
        }
        std::int64_t Write(const void *, std::int64_t Count) override { return Written += Count, Count; }
        std::int64_t Seek(std::int64_t, TSeekOrigin) override {
            throw EStreamError(std::string_view("seek"));
        }
        std::int64_t Size() override { throw EStreamError(std::string_view("size")); }
        void SetSize(std::int64_t) override { throw EStreamError(std::string_view("size")); }
        std::int64_t Given = 0, Written = 0;
    } In, Out;
    EXPECT_TRUE(
        RaisesExactly<EArgumentException>([&] { EncryptAES256Sequential(Password("limit"), &In, &Out); },
                                          "Input is too large for AES-256-GCM (at most 68719476704 bytes)."));
    EXPECT_EQ(In.Given, Limit + 1) << "read to the refused chunk's end";
    EXPECT_EQ(Out.Written, 36 + Limit / Chunk * Chunk) << "every chunk within the limit, no tag";
}

// The same limit read back: a container longer than any GCM can authenticate is refused when the
// ciphertext reaches the limit, with the sized form's message, and the plaintext that went out before
// is cut off, since it can never be authenticated. Another 64 GiB through the cipher.
TEST(LargeStream, SequentialContainerPastTheGcmLimitIsCutOffWhenReached) {
    constexpr std::int64_t Limit = (std::int64_t{1} << 36) - 32;
    // The magic, a salt and a nonce of zeros, then zeros as ciphertext, past the limit by a tag and a byte.
    class TLongContainer : public TStream {
    public:
        std::int64_t Read(void *Buffer, std::int64_t Count) override {
            const std::int64_t N = std::max<std::int64_t>(0, std::min(Count, 36 + Limit + 17 - Given));
            std::memset(Buffer, 0, static_cast<std::size_t>(N));
            for (std::int64_t I = Given; I < std::min<std::int64_t>(Given + N, 8); ++I)
                static_cast<std::uint8_t *>(Buffer)[I - Given] = static_cast<std::uint8_t>("KVOGCM01"[I]);
            Given += N;
            return N;
        }
        std::int64_t Write(const void *, std::int64_t) override { return 0; }
        std::int64_t Seek(std::int64_t, TSeekOrigin) override {
            throw EStreamError(std::string_view("seek"));
        }
        std::int64_t Size() override { throw EStreamError(std::string_view("size")); }
        void SetSize(std::int64_t) override { throw EStreamError(std::string_view("size")); }
        std::int64_t Given = 0;
    } In;
    // Keeps no bytes: counts them, and takes the cut.
    class TCounting : public TStream {
    public:
        std::int64_t Read(void *, std::int64_t) override { return 0; }
        std::int64_t Write(const void *, std::int64_t Count) override {
            Written += Count;
            FSize = std::max(FSize, Written);
            return Count;
        }
        std::int64_t Seek(std::int64_t, TSeekOrigin) override { return Written; }
        std::int64_t Size() override { return FSize; }
        void SetSize(std::int64_t Value) override { FSize = Value; }
        std::int64_t Written = 0;

    private:
        std::int64_t FSize = 0;
    } Out;
    EXPECT_TRUE(
        RaisesExactly<ENotAContainerError>([&] { DecryptAES256Sequential(Password("limit"), &In, &Out); },
                                           "Encrypted stream is too large for AES-256-GCM."));
    EXPECT_EQ(Out.Written, Limit / Chunk * Chunk) << "every chunk within the limit went out";
    EXPECT_EQ(Out.Size(), 0) << "and was cut off";
}
