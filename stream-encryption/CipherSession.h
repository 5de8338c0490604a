#pragma once
// The working state of one stream operation, each piece released by its own destructor. An operation
// declares them in the order it takes them (buffers, key, context), so every exit frees the context,
// then wipes the key, then releases the buffers.

#include "AES256Container.h"
#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"

#include "platform/Exceptions.h"
#include "platform/Secret.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>

namespace velmora {

// Plaintext and ciphertext move in chunks of this size; the cipher may emit up to a block more than it
// consumed, so its output buffer is a little larger.
inline constexpr int ChunkSize = 102400;
inline constexpr int CipherOutputSize = ChunkSize + 32;
// The input buffer holds a chunk and the tag's length more, so that a container read to its end can
// take a chunk and the bytes after it in one read.
inline constexpr int ChunkInputSize = ChunkSize + AES256ContainerTagSize;

// The argument checks both directions make first, in this order. The same stream on both sides is
// refused because sizing the output would destroy the very input it is about to read.
inline void CheckStreamArguments(const TStream *InputStream, const TStream *OutputStream) {
    if (!InputStream)
        throw EArgumentException("InputStream is nil.");
    if (!OutputStream)
        throw EArgumentException("OutputStream is nil.");
    if (InputStream == OutputStream)
        throw EArgumentException("InputStream and OutputStream must be different streams.");
}

// The two chunk buffers, allocated once per operation when the cipher is ready. Each starts half a
// page into a page of its own. Copies between a buffer and file data (whose chunks start 0 or 36 bytes
// into a page) then never have a destination a few bytes past its source modulo a page, where copying
// on some processors (AMD's, measured) runs twenty times slower; left to the heap, the distance
// differed from process to process.
class TChunkBuffers {
public:
    TChunkBuffers() = default;
    TChunkBuffers(const TChunkBuffers &) = delete;
    TChunkBuffers &operator=(const TChunkBuffers &) = delete;

    void Allocate() {
        FInput = AllocatePages(ChunkInputSize);
        FOutput = AllocatePages(CipherOutputSize);
    }
    std::uint8_t *Input() const noexcept { return FInput.get() + PageOffset; }
    std::uint8_t *Output() const noexcept { return FOutput.get() + PageOffset; }

private:
    static constexpr std::size_t PageSize = 4096;
    static constexpr std::size_t PageOffset = PageSize / 2;

    // The aligned operator new rather than std::aligned_alloc, which not every system's C library has.
    struct TFreePages {
        void operator()(std::uint8_t *Pages) const noexcept {
            ::operator delete (Pages, std::align_val_t{PageSize});
        }
    };
    using TPages = std::unique_ptr<std::uint8_t[], TFreePages>;

    static TPages AllocatePages(std::size_t Size) {
        const std::size_t Rounded = (PageOffset + Size + PageSize - 1) / PageSize * PageSize;
        return TPages(static_cast<std::uint8_t *>(::operator new (Rounded, std::align_val_t{PageSize})));
    }

    TPages FInput;
    TPages FOutput;
};

// The derived key: zeros from the start, locked in memory, wiped with libcrypto's own wipe on every
// way out. It is never copied.
class TKeyBuffer {
public:
    TKeyBuffer() : FKey(AES256ContainerKeySize, &WipeBuffer) { FKey.AppendZeros(AES256ContainerKeySize); }
    TKeyBuffer(const TKeyBuffer &) = delete;
    TKeyBuffer &operator=(const TKeyBuffer &) = delete;

    std::span<std::uint8_t> Bytes() noexcept { return {FKey.Data(), FKey.Size()}; }
    const std::uint8_t *Data() const noexcept { return FKey.Bytes().data(); }

private:
    TSecretBytes FKey;
};

// A cipher context from its creation on; a failed creation raises and leaves nothing to free.
class TCipherContext {
public:
    TCipherContext() : FContext(LibCrypto::EVP_CIPHER_CTX_new()) {
        if (!FContext)
            throw Exception("EVP_CIPHER_CTX_new failed.");
    }
    TCipherContext(const TCipherContext &) = delete;
    TCipherContext &operator=(const TCipherContext &) = delete;
    ~TCipherContext() { LibCrypto::EVP_CIPHER_CTX_free(FContext); }

    EVP_CIPHER_CTX *Get() const noexcept { return FContext; }

private:
    EVP_CIPHER_CTX *FContext;
};

// Sets up AES-256-GCM in one direction: cipher first, then the 12-byte IV length, then key and IV.
// The two directions differ only in the init entry point and its messages.
struct TGcmInit {
    decltype(&::EVP_EncryptInit_ex) Init;
    const char *CipherFailure;
    const char *KeyFailure;
};

inline void InitAES256GCM(const TCipherContext &Context, const TGcmInit &Direction, const TKeyBuffer &Key,
                          const std::uint8_t *IV) {
    const EVP_CIPHER *Cipher = LibCrypto::EVP_aes_256_gcm();
    if (!Cipher)
        throw Exception("EVP_aes_256_gcm failed.");
    if (Direction.Init(Context.Get(), Cipher, nullptr, nullptr, nullptr) != 1)
        throw Exception(Direction.CipherFailure);
    if (LibCrypto::EVP_CIPHER_CTX_ctrl(Context.Get(), EVP_CTRL_GCM_SET_IVLEN, AES256ContainerIVSize,
                                       nullptr) != 1)
        throw Exception("Unable to set GCM IV length.");
    if (Direction.Init(Context.Get(), nullptr, nullptr, Key.Data(), IV) != 1)
        throw Exception(Direction.KeyFailure);
}

// Hands Progress to OnProgress where there is one; true when the caller asked to stop.
inline bool ReportProgress(const TAES256ProgressEvent &OnProgress, double Progress) {
    if (!OnProgress)
        return false;
    bool Abort = false;
    OnProgress(Progress, Abort);
    return Abort;
}

// Where a chunk loop takes its input from: exactly Length bytes of a stream whose size is known,
// with progress as the input's position over its size, in percent.
class TSizedInput {
public:
    TSizedInput(TStream &Input, std::int64_t Length, const TAES256ProgressEvent &OnProgress) noexcept
        : FInput(Input), FFile(dynamic_cast<TFileStream *>(&Input)), FRemaining(Length),
          FOnProgress(OnProgress) {}

    // The next chunk, handed to Take(Bytes, Count) in order, in one piece or more; 0 once Length bytes
    // were read. A file lends the bytes where its reading ahead put them, saving a copy per chunk (a
    // chunk that spans two of its blocks comes in two pieces); whatever it can't lend is read into
    // Chunk, which also raises the read's error.
    template <class TTake> int Next(std::uint8_t *Chunk, TTake &&Take) {
        const int Count = static_cast<int>(std::min<std::int64_t>(FRemaining, ChunkSize));
        int Done = 0;
        while (FFile && Done < Count) {
            const std::uint8_t *Piece = nullptr;
            const auto Got = static_cast<int>(FFile->Lend(Piece, Count - Done));
            if (Got <= 0)
                break;
            Take(Piece, Got);
            Done += Got;
        }
        if (Done < Count) {
            FInput.ReadBuffer(Chunk + Done, Count - Done);
            Take(Chunk + Done, Count - Done);
        }
        FRemaining -= Count;
        return Count;
    }
    // True when the caller asked to stop.
    bool Report() {
        if (!FOnProgress)
            return false;
        const double Position = static_cast<double>(FInput.Position());
        return ReportProgress(FOnProgress, Position / static_cast<double>(FInput.Size()) * 100.0);
    }

private:
    TStream &FInput;
    TFileStream *FFile;
    std::int64_t FRemaining;
    const TAES256ProgressEvent &FOnProgress;
};

// Fills Buffer from as many reads as it takes; fewer than Count bytes only at the end, after which no
// read follows (a terminal would wait for more).
class TForwardReader {
public:
    explicit TForwardReader(TStream &Input) noexcept : FInput(Input) {}

    int ReadFull(std::uint8_t *Buffer, int Count) {
        int Done = 0;
        while (Done < Count && !FEnded) {
            const std::int64_t Got = FInput.Read(Buffer + Done, Count - Done);
            if (Got <= 0)
                FEnded = true;
            else
                Done += static_cast<int>(Got);
        }
        FBytesRead += Done;
        return Done;
    }
    std::int64_t BytesRead() const noexcept { return FBytesRead; }

private:
    TStream &FInput;
    std::int64_t FBytesRead = 0;
    bool FEnded = false;
};

// Runs the cipher over the input in chunks: exactly what each update produces is written, and progress
// is reported after every chunk. Update is either direction's entry point (they share one signature),
// RaiseUpdateFailure throws that direction's error; Input is a TSizedInput or another kind with its
// Next and Report. False when the caller aborted.
template <class TRaiseUpdateFailure, class TInput>
bool CipherChunks(decltype(&::EVP_EncryptUpdate) Update, TRaiseUpdateFailure RaiseUpdateFailure,
                  const TCipherContext &Context, const TChunkBuffers &Buffers, TInput &Input,
                  TStream &OutputStream) {
    for (;;) {
        // GCM takes a chunk in pieces as well as whole, and gives at most as many bytes as it took.
        int Produced = 0;
        const auto Cipher = [&](const std::uint8_t *Piece, int Length) {
            int Out = 0;
            if (Update(Context.Get(), Buffers.Output() + Produced, &Out, Piece, Length) != 1)
                RaiseUpdateFailure();
            Produced += Out;
        };
        int Count = 0;
        if constexpr (requires { Input.Next(Buffers.Input(), Cipher); }) {
            Count = Input.Next(Buffers.Input(), Cipher);
        } else {
            Count = Input.Next(Buffers.Input());
            if (Count > 0)
                Cipher(Buffers.Input(), Count);
        }
        if (Count == 0)
            return true;
        if (Produced > 0)
            OutputStream.WriteBuffer(Buffers.Output(), Produced);
        if (Input.Report())
            return false;
    }
}

} // namespace velmora
