// The container's header, written and read, and the format's refusals.

#include "ContainerFormat.h"

#include "CipherSession.h"
#include "LibCrypto.h"

#include "platform/Exceptions.h"

#include <cstring>
#include <string>

namespace velmora {

// Creates, writes and reads the header that opens a container, and turns verdicts on it into
// exceptions. The struct travels as raw bytes, so its memory layout is the stored format. One
// reader knows the container's length, the other takes input whose end is unknown; both leave the
// judgement to ExamineAES256ContainerHead and RaiseForContainerHead.
ContainerHeader NewContainerHeader() {
    ContainerHeader Header{};
    std::memcpy(Header.Magic, AES256ContainerMagic, sizeof Header.Magic);
    // Salt and IV must be new for every container, as GCM fails once a key and IV pair repeats.
    GetRandomBytes(Header.Salt, sizeof Header.Salt);
    GetRandomBytes(Header.IV, sizeof Header.IV);
    return Header;
}

void WriteContainerHeader(TStream &Output, const ContainerHeader &Header) {
    Output.WriteBuffer(&Header, sizeof Header);
}

ContainerHeader ReadContainerHeader(TStream &Input, std::int64_t Length) {
    // The read that would fail is not even tried: such input is no container, however its bytes read.
    if (Length < AES256ContainerHeaderSize)
        throw EShortContainerError();
    ContainerHeader Header;
    Input.ReadBuffer(&Header, sizeof Header);
    // A Length that covers the header but not the whole overhead is refused here as truncated.
    RaiseForContainerHead(ExamineAES256ContainerHead(Header.Magic, sizeof Header.Magic, Length));
    return Header;
}

ContainerHeader ReadContainerHeader(TForwardReader &Input) {
    ContainerHeader Header{};
    const int Count = Input.ReadFull(reinterpret_cast<std::uint8_t *>(&Header), sizeof Header);
    // With the total unknown, a complete header is examined as if the container had the smallest
    // valid size, so only its magic decides. A partial one passes its real count: five matching
    // bytes end as truncated, five others as no container.
    RaiseForContainerHead(
        ExamineAES256ContainerHead(Header.Magic, static_cast<std::size_t>(Count),
                                   Count < AES256ContainerHeaderSize ? Count : AES256ContainerOverhead));
    return Header;
}

void RaiseForContainerHead(TAES256ContainerHead Verdict) {
    switch (Verdict) {
    case TAES256ContainerHead::Plausible:
        return;
    case TAES256ContainerHead::NotAContainer:
        throw ENotAContainerError("Invalid AES-256-GCM file format.");
    case TAES256ContainerHead::Truncated:
        // This helper always throws, so control cannot fall into the next case.
        RaiseTruncatedContainer();
    case TAES256ContainerHead::TooLarge:
        RaiseContainerTooLarge();
    }
}

void RaiseTruncatedContainer() {
    throw ETruncatedContainerError("Encrypted stream is truncated.");
}

void RaiseContainerTooLarge() {
    throw ENotAContainerError("Encrypted stream is too large for AES-256-GCM.");
}

void RaisePlaintextTooLarge() {
    throw EArgumentException("Input is too large for AES-256-GCM (at most " +
                             std::to_string(AES256ContainerMaxPlaintextSize) + " bytes).");
}

} // namespace velmora
