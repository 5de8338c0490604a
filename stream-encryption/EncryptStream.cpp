// Encryption of a stream into one complete container.

#include "CipherSession.h"
#include "ContainerFormat.h"
#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace velmora {

void EncryptAES256Stream(const TBytes &Password, TStream *InputStream, TStream *OutputStream,
                         const TAES256ProgressEvent &OnProgress) {
    TChunkBuffers Buffers;
    CheckStreamArguments(InputStream, OutputStream);

    // The plaintext runs from the input's position to its end, and the output is sized from that
    // length, so a container is complete wherever the input starts.
    const std::int64_t PlainSize = std::max<std::int64_t>(0, InputStream->Size() - InputStream->Position());
    // Refused before anything is sized: past this length GCM fails only at the end, after the full
    // output was allocated and written.
    if (PlainSize > MaxGcmPlaintextSize)
        throw EArgumentException("Input is too large for AES-256-GCM (at most 68719476704 bytes).");

    LoadLibCrypto();

    const std::int64_t Start = OutputStream->Position();
    OutputStream->SetSize(Start + PlainSize + ContainerOverhead);
    OutputStream->Seek(Start, TSeekOrigin::soBeginning);

    TKeyBuffer Key;
    ContainerHeader Header{};
    GetRandomBytes(Header.Salt, SaltSize);
    GetRandomBytes(Header.IV, IVSize);
    DeriveKey(Password, Header.Salt, Key.Bytes());
    std::memcpy(Header.Magic, ContainerMagic, sizeof(Header.Magic));
    OutputStream->WriteBuffer(&Header, HeaderSize);

    const TCipherContext Context;
    InitAES256GCM(Context,
                  {LibCrypto::EVP_EncryptInit_ex, "EVP_EncryptInit_ex failed.",
                   "EVP_EncryptInit_ex key/IV initialization failed."},
                  Key, Header.IV);

    Buffers.Allocate();
    // An abort leaves the output as far as written, without a tag, but every byte of it written.
    if (!CipherChunks(
            LibCrypto::EVP_EncryptUpdate, [] { throw Exception("EVP_EncryptUpdate failed."); }, Context, Buffers,
            *InputStream, *OutputStream, PlainSize, OnProgress)) {
        OutputStream->Flush();
        return;
    }

    int Produced = 0;
    if (LibCrypto::EVP_EncryptFinal_ex(Context.Get(), Buffers.Output(), &Produced) != 1)
        throw Exception("EVP_EncryptFinal_ex failed.");
    if (Produced > 0) OutputStream->WriteBuffer(Buffers.Output(), Produced);

    std::uint8_t Tag[TagSize];
    if (LibCrypto::EVP_CIPHER_CTX_ctrl(Context.Get(), EVP_CTRL_GCM_GET_TAG, TagSize, Tag) != 1)
        throw Exception("Unable to retrieve GCM authentication tag.");
    OutputStream->WriteBuffer(Tag, TagSize);
    // Returning means the container is complete in the output: a write that failed on its way (a disk
    // that filled while the tag was written, say) raises here.
    OutputStream->Flush();
}

} // namespace velmora
