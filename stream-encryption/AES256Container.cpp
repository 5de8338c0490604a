// The checks of a container that need no key, shared by the decryption and by callers that check first.

#include "AES256Container.h"
#include "ContainerFormat.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace velmora {

TAES256ContainerHead ExamineAES256ContainerHead(const std::uint8_t *Head, std::size_t HeadCount,
                                                std::int64_t Size) {
    const std::size_t Compared = std::min(
        {HeadCount, sizeof AES256ContainerMagic, static_cast<std::size_t>(std::max<std::int64_t>(Size, 0))});
    if (Compared > 0 && std::memcmp(Head, AES256ContainerMagic, Compared) != 0)
        return TAES256ContainerHead::NotAContainer;
    if (Size < AES256ContainerOverhead)
        return TAES256ContainerHead::Truncated;
    if (Size - AES256ContainerOverhead > AES256ContainerMaxPlaintextSize)
        return TAES256ContainerHead::TooLarge;
    return TAES256ContainerHead::Plausible;
}

void RaiseForContainerHead(TAES256ContainerHead Verdict) {
    switch (Verdict) {
    case TAES256ContainerHead::Plausible:
        return;
    case TAES256ContainerHead::NotAContainer:
        throw ENotAContainerError("Invalid AES-256-GCM file format.");
    case TAES256ContainerHead::Truncated:
        throw ETruncatedContainerError("Encrypted stream is truncated.");
    case TAES256ContainerHead::TooLarge:
        throw ENotAContainerError("Encrypted stream is too large for AES-256-GCM.");
    }
}

void CheckAES256ContainerHead(TStream *InputStream) {
    if (!InputStream)
        throw EArgumentException("InputStream is nil.");
    const std::int64_t Start = InputStream->Position();
    const std::int64_t Size = std::max<std::int64_t>(0, InputStream->Size() - Start);
    std::uint8_t Head[sizeof AES256ContainerMagic] = {};
    const auto Count = static_cast<std::size_t>(std::min<std::int64_t>(Size, sizeof Head));
    InputStream->ReadBuffer(Head, static_cast<std::int64_t>(Count));
    InputStream->SetPosition(Start);
    RaiseForContainerHead(ExamineAES256ContainerHead(Head, Count, Size));
}

} // namespace velmora
