// Decryption and authentication of a container held by a stream of known size, or read to its end.

#include "AES256Container.h"
#include "CipherSession.h"
#include "ContainerFormat.h"
#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"

#include "platform/Exceptions.h"

#include <cstdint>
#include <cstring>

namespace velmora {

namespace {

constexpr int TagSize = AES256ContainerTagSize;

// The ciphertext of a container read to its end: a chunk is handed out only once the TagSize bytes
// after it were read, so that what is left when the input ends is the tag. Each chunk is read together
// with the TagSize bytes after it, into a buffer of ChunkInputSize: one read where the system has them
// (a pipe), rather than one for the chunk and one for the bytes held back. Progress counts the bytes
// of the container read so far.
class TSequentialCiphertext {
public:
    TSequentialCiphertext(TForwardReader &Reader, const TAES256ProgressEvent &OnProgress) noexcept
        : FReader(Reader), FOnProgress(OnProgress) {}

    // Chunk holds ChunkInputSize bytes.
    int Next(std::uint8_t *Chunk) {
        if (FComplete)
            return 0;
        // The bytes held back last time start this chunk, the last TagSize bytes read are held back now.
        std::memcpy(Chunk, FHeld, static_cast<std::size_t>(FHeldCount));
        const int Total = FHeldCount + FReader.ReadFull(Chunk + FHeldCount, ChunkInputSize - FHeldCount);
        // Fewer bytes than asked for: the input ended, and the tag is the last TagSize of them.
        if (Total < TagSize)
            RaiseTruncatedContainer();
        const int Count = Total - TagSize;
        std::memcpy(FHeld, Chunk + Count, TagSize);
        FHeldCount = TagSize;
        FComplete = Total < ChunkInputSize;
        if (Count > AES256ContainerMaxPlaintextSize - FTotal)
            RaiseContainerTooLarge();
        FTotal += Count;
        return Count;
    }
    bool Report() { return ReportProgress(FOnProgress, static_cast<double>(FReader.BytesRead())); }
    // Valid once Next returned 0.
    const std::uint8_t *Tag() const noexcept { return FHeld; }

private:
    TForwardReader &FReader;
    const TAES256ProgressEvent &FOnProgress;
    std::uint8_t FHeld[TagSize] = {};
    int FHeldCount = 0;
    std::int64_t FTotal = 0;
    bool FComplete = false;
};

// From the key on, the same for both kinds of input: the plaintext goes out chunk by chunk, and stays
// only if the tag (TagOf, asked once the input is used up) authenticates all of it. The buffers and
// the key belong to the caller, declared before this runs, so they go after the context.
template <class TInput, class TTagOf>
void DecryptChunks(const TKeyBuffer &Key, const ContainerHeader &Header, const TChunkBuffers &Buffers,
                   TInput &Input, TTagOf TagOf, TStream &OutputStream, std::int64_t Start) {
    const TCipherContext Context;
    InitAES256GCM(Context,
                  {LibCrypto::EVP_DecryptInit_ex, "EVP_DecryptInit_ex failed.",
                   "EVP_DecryptInit_ex key/IV initialization failed."},
                  Key, Header.IV);

    // An abort leaves the plaintext so far, unauthenticated, but every byte of it written.
    if (!CipherChunks(
            LibCrypto::EVP_DecryptUpdate, [] { throw EDecryptionError("EVP_DecryptUpdate failed."); },
            Context, Buffers, Input, OutputStream)) {
        OutputStream.Flush();
        return;
    }

    std::uint8_t Tag[TagSize];
    std::memcpy(Tag, TagOf(), TagSize);
    int Produced = 0;
    if (LibCrypto::EVP_CIPHER_CTX_ctrl(Context.Get(), EVP_CTRL_GCM_SET_TAG, TagSize, Tag) != 1)
        throw EDecryptionError("Unable to set GCM authentication tag.");
    if (LibCrypto::EVP_DecryptFinal_ex(Context.Get(), Buffers.Output(), &Produced) != 1) {
        // Plaintext that failed authentication must not survive. A write that failed on its way is
        // raised by the cut instead, once the cut is done: it is what the caller must hear of first.
        OutputStream.SetSize(Start);
        throw EAuthenticationError("AES-256-GCM authentication failed. The password is incorrect or the "
                                   "encrypted data has been modified.");
    }
    if (Produced > 0)
        OutputStream.WriteBuffer(Buffers.Output(), Produced);
    // Returning means every byte reached the output: a write that failed on its way raises here.
    OutputStream.Flush();
}

// Where the output starts, once it has shown that it can be cut back there: the plaintext goes out
// before the tag can vouch for it, so an output that could not lose it again (a pipe, a terminal, a
// device, a stream whose resize does nothing) is refused before a byte is read or written. The probe
// grows the output by a byte and cuts it back, which drops what stood after the start, as the cut after
// a failure would; a stream that fails the resize itself raises its own error.
std::int64_t CuttableStart(TStream &Output) {
    std::int64_t Start = 0;
    try {
        Start = Output.Position();
    } catch (const EStreamError &) {
        throw EUncuttableOutputError("OutputStream cannot be cut back: it is not seekable.");
    }
    if (Start == INT64_MAX)
        throw EWriteError(); // not a byte fits after it
    for (const std::int64_t Size : {Start + 1, Start}) {
        Output.SetSize(Size);
        if (Output.Size() != Size)
            throw EUncuttableOutputError(
                "OutputStream cannot be cut back: its size does not follow a resize.");
    }
    Output.Seek(Start, TSeekOrigin::soBeginning);
    return Start;
}

} // namespace

void DecryptAES256Stream(const TBytes &Password, TStream *InputStream, TStream *OutputStream,
                         const TAES256ProgressEvent &OnProgress) {
    TChunkBuffers Buffers;
    CheckStreamArguments(InputStream, OutputStream);

    LoadLibCrypto();

    TKeyBuffer Key;
    const std::int64_t Start = OutputStream->Position();
    // The container is read relative to where the input stands, so one stored after other bytes decrypts.
    const std::int64_t ContainerStart = InputStream->Position();
    const std::int64_t InputSize = InputStream->Size();
    const std::int64_t CipherSize = InputSize - ContainerStart - AES256ContainerOverhead;
    // An input that will be refused (too short, or more than GCM can authenticate) never sizes the output
    // below its start nor to a length that could not hold authentic plaintext.
    const bool Plausible = CipherSize >= 0 && CipherSize <= AES256ContainerMaxPlaintextSize;
    OutputStream->SetSize(Start + (Plausible ? CipherSize : 0));
    OutputStream->Seek(Start, TSeekOrigin::soBeginning);

    const ContainerHeader Header = ReadContainerHeader(*InputStream, InputSize - ContainerStart);

    std::uint8_t Tag[TagSize];
    InputStream->SetPosition(InputSize - TagSize);
    InputStream->ReadBuffer(Tag, TagSize);
    InputStream->SetPosition(ContainerStart + AES256ContainerHeaderSize);
    // A file is read ahead while the key is derived, so the first chunks are there when it is done.
    if (auto *const File = dynamic_cast<TFileStream *>(InputStream))
        File->StartReadAhead();

    // Only now, with a plausible container in hand, is the costly derivation run.
    DeriveKey(Password, Header.Salt, Key.Bytes());

    Buffers.Allocate();
    TSizedInput Input(*InputStream, CipherSize, OnProgress);
    DecryptChunks(
        Key, Header, Buffers, Input, [&Tag] { return Tag; }, *OutputStream, Start);
}

void DecryptAES256Sequential(const TBytes &Password, TStream *InputStream, TStream *OutputStream,
                             const TAES256ProgressEvent &OnProgress) {
    TChunkBuffers Buffers;
    CheckStreamArguments(InputStream, OutputStream);

    LoadLibCrypto();

    TKeyBuffer Key;
    const std::int64_t Start = CuttableStart(*OutputStream);
    TForwardReader Reader(*InputStream);
    const ContainerHeader Header = ReadContainerHeader(Reader);

    DeriveKey(Password, Header.Salt, Key.Bytes());

    Buffers.Allocate();
    TSequentialCiphertext Input(Reader, OnProgress);
    try {
        DecryptChunks(
            Key, Header, Buffers, Input, [&Input] { return Input.Tag(); }, *OutputStream, Start);
    } catch (const ENotAContainerError &) {
        // Past GCM's limit, found after plaintext went out that now can never be authenticated. (Too
        // short a container is found before any.)
        OutputStream->SetSize(Start);
        throw;
    }
}

} // namespace velmora
