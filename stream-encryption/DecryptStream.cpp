// Decryption and authentication of a container held by a stream.

#include "CipherSession.h"
#include "ContainerFormat.h"
#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"

#include "platform/Exceptions.h"

#include <algorithm>

namespace velmora {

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
    const std::int64_t CipherSize = InputSize - ContainerStart - ContainerOverhead;
    // An input that will be refused (too short, or more than GCM can authenticate) never sizes the output
    // below its start nor to a length that could not hold authentic plaintext.
    const bool Plausible = CipherSize >= 0 && CipherSize <= MaxGcmPlaintextSize;
    OutputStream->SetSize(Start + (Plausible ? CipherSize : 0));
    OutputStream->Seek(Start, TSeekOrigin::soBeginning);

    ContainerHeader Header;
    InputStream->ReadBuffer(&Header, HeaderSize);
    RaiseForContainerHead(
        ExamineAES256ContainerHead(Header.Magic, sizeof Header.Magic, InputSize - ContainerStart));

    std::uint8_t Tag[TagSize];
    InputStream->SetPosition(InputSize - TagSize);
    InputStream->ReadBuffer(Tag, TagSize);
    InputStream->SetPosition(ContainerStart + HeaderSize);

    // Only now, with a plausible container in hand, is the costly derivation run.
    DeriveKey(Password, Header.Salt, Key.Bytes());

    const TCipherContext Context;
    InitAES256GCM(Context,
                  {LibCrypto::EVP_DecryptInit_ex, "EVP_DecryptInit_ex failed.",
                   "EVP_DecryptInit_ex key/IV initialization failed."},
                  Key, Header.IV);

    Buffers.Allocate();
    // An abort leaves the plaintext so far, unauthenticated, but every byte of it written.
    TSizedInput Input(*InputStream, CipherSize, OnProgress);
    if (!CipherChunks(
            LibCrypto::EVP_DecryptUpdate, [] { throw EDecryptionError("EVP_DecryptUpdate failed."); },
            Context, Buffers, Input, *OutputStream)) {
        OutputStream->Flush();
        return;
    }

    int Produced = 0;
    if (LibCrypto::EVP_CIPHER_CTX_ctrl(Context.Get(), EVP_CTRL_GCM_SET_TAG, TagSize, Tag) != 1)
        throw EDecryptionError("Unable to set GCM authentication tag.");
    if (LibCrypto::EVP_DecryptFinal_ex(Context.Get(), Buffers.Output(), &Produced) != 1) {
        // Plaintext that failed authentication must not survive. A write that failed on its way is
        // raised by the cut instead, once the cut is done: it is what the caller must hear of first.
        OutputStream->SetSize(Start);
        throw EAuthenticationError("AES-256-GCM authentication failed. The password is incorrect or the "
                                   "encrypted data has been modified.");
    }
    if (Produced > 0)
        OutputStream->WriteBuffer(Buffers.Output(), Produced);
    // Returning means every byte reached the output: a write that failed on its way raises here.
    OutputStream->Flush();
}

} // namespace velmora
