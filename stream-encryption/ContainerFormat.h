#pragma once
// The container's header as the operations write and read it, in both directions and in the sized and
// the one-pass forms, and the format's refusals, each message written once. Every value is the public
// one of AES256Container.h.

#include "AES256Container.h"

#include "platform/Streams.h"

#include <cstdint>

namespace velmora {

class TForwardReader;

// Written and read as one block.
struct ContainerHeader {
    std::uint8_t Magic[AES256ContainerMagicSize];
    std::uint8_t Salt[AES256ContainerSaltSize];
    std::uint8_t IV[AES256ContainerIVSize];
};
static_assert(sizeof(ContainerHeader) == AES256ContainerHeaderSize, "the header is packed, with no gaps");

// A new container's header: the magic, and a salt and a nonce fresh from libcrypto's generator, the
// salt drawn first. Needs a complete binding.
ContainerHeader NewContainerHeader();
void WriteContainerHeader(TStream &Output, const ContainerHeader &Header);

// The header of the container that fills Length bytes of Input from its position on, the magic and the
// length checked: EShortContainerError "Stream read error" when Length can't even hold a header, the
// stream's read error, or the verdict of ExamineAES256ContainerHead raised (RaiseForContainerHead).
ContainerHeader ReadContainerHeader(TStream &Input, std::int64_t Length);
// The same from input read once, whose length is not known: a head cut short is judged by what there
// is of it; a whole one stands for a container of at least the smallest size, which its end confirms
// or not.
ContainerHeader ReadContainerHeader(TForwardReader &Input);

// Raises the decryption's error for a head that is not Plausible, with its fixed message.
void RaiseForContainerHead(TAES256ContainerHead Verdict);
// What the one-pass decryption finds only at the end: too few bytes for a tag, or more ciphertext
// than GCM can authenticate. The same classes and messages as the verdicts'.
[[noreturn]] void RaiseTruncatedContainer();
[[noreturn]] void RaiseContainerTooLarge();
// EArgumentException "Input is too large for AES-256-GCM (at most N bytes).", N being
// AES256ContainerMaxPlaintextSize.
[[noreturn]] void RaisePlaintextTooLarge();

} // namespace velmora
