// Encryption of a stream into one complete container, from a stream of known size or from one read
// to its end.

#include "AES256Container.h"
#include "CipherSession.h"
#include "ContainerFormat.h"
#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"

#include "platform/Exceptions.h"

#include <algorithm>

namespace velmora {

namespace {

// Input read until Read returns 0, as a pipe gives it: each chunk is filled from as many reads as it
// takes, so the chunks and their reports are those of a sized input. Progress counts the bytes read,
// since there is no size to take a percentage of.
class TSequentialInput {
public:
    TSequentialInput(TStream &Input, const TAES256ProgressEvent &OnProgress) noexcept
        : FReader(Input), FOnProgress(OnProgress) {}

    int Next(std::uint8_t *Chunk) {
        const int Count = FReader.ReadFull(Chunk, ChunkSize);
        // Past this GCM would fail only at the end; stopping here says why.
        if (Count > AES256ContainerMaxPlaintextSize - FTotal)
            RaisePlaintextTooLarge();
        FTotal += Count;
        return Count;
    }
    bool Report() { return ReportProgress(FOnProgress, static_cast<double>(FTotal)); }

private:
    TForwardReader FReader;
    const TAES256ProgressEvent &FOnProgress;
    std::int64_t FTotal = 0;
};

// Everything from the key on, the same for both kinds of input: the container goes out in order, by
// writes alone, from the output's position on. Buffers belong to the caller, declared before this
// runs, so they go last, after the context and the key wipe.
template <class TInput>
void WriteContainer(const TBytes &Password, TInput &Input, TStream &OutputStream, TChunkBuffers &Buffers) {
    TKeyBuffer Key;
    const ContainerHeader Header = NewContainerHeader();
    DeriveKey(Password, Header.Salt, Key.Bytes());
    WriteContainerHeader(OutputStream, Header);

    const TCipherContext Context;
    InitAES256GCM(Context,
                  {LibCrypto::EVP_EncryptInit_ex, "EVP_EncryptInit_ex failed.",
                   "EVP_EncryptInit_ex key/IV initialization failed."},
                  Key, Header.IV);

    Buffers.Allocate();
    // An abort leaves the output as far as written, without a tag, but every byte of it written.
    if (!CipherChunks(
            LibCrypto::EVP_EncryptUpdate, [] { throw Exception("EVP_EncryptUpdate failed."); }, Context,
            Buffers, Input, OutputStream)) {
        OutputStream.Flush();
        return;
    }

    int Produced = 0;
    if (LibCrypto::EVP_EncryptFinal_ex(Context.Get(), Buffers.Output(), &Produced) != 1)
        throw Exception("EVP_EncryptFinal_ex failed.");
    if (Produced > 0)
        OutputStream.WriteBuffer(Buffers.Output(), Produced);

    std::uint8_t Tag[AES256ContainerTagSize];
    if (LibCrypto::EVP_CIPHER_CTX_ctrl(Context.Get(), EVP_CTRL_GCM_GET_TAG, sizeof Tag, Tag) != 1)
        throw Exception("Unable to retrieve GCM authentication tag.");
    OutputStream.WriteBuffer(Tag, sizeof Tag);
    // Returning means the container is complete in the output: a write that failed on its way (a disk
    // that filled while the tag was written, say) raises here.
    OutputStream.Flush();
}

} // namespace

void EncryptAES256Stream(const TBytes &Password, TStream *InputStream, TStream *OutputStream,
                         const TAES256ProgressEvent &OnProgress) {
    TChunkBuffers Buffers;
    CheckStreamArguments(InputStream, OutputStream);

    // The plaintext runs from the input's position to its end, and the output is sized from that
    // length, so a container is complete wherever the input starts.
    const std::int64_t PlainSize = std::max<std::int64_t>(0, InputStream->Size() - InputStream->Position());
    // Refused before anything is sized: past this length GCM fails only at the end, after the full
    // output was allocated and written.
    CheckAES256PlaintextSize(PlainSize);

    LoadLibCrypto();

    const std::int64_t Start = OutputStream->Position();
    OutputStream->SetSize(Start + PlainSize + AES256ContainerOverhead);
    OutputStream->Seek(Start, TSeekOrigin::soBeginning);

    // A file is read ahead while the key is derived, so the first chunks are there when it is done.
    if (auto *const File = dynamic_cast<TFileStream *>(InputStream))
        File->StartReadAhead();
    TSizedInput Input(*InputStream, PlainSize, OnProgress);
    WriteContainer(Password, Input, *OutputStream, Buffers);
}

void EncryptAES256Sequential(const TBytes &Password, TStream *InputStream, TStream *OutputStream,
                             const TAES256ProgressEvent &OnProgress) {
    TChunkBuffers Buffers;
    CheckStreamArguments(InputStream, OutputStream);
    LoadLibCrypto();
    TSequentialInput Input(*InputStream, OnProgress);
    WriteContainer(Password, Input, *OutputStream, Buffers);
}

} // namespace velmora
