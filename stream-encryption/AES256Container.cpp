// The container's layout as the library was built with it, and the checks that need no key, shared by
// the decryption and by callers that check first.

#include "AES256Container.h"

#include "ContainerFormat.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace velmora {

// Publishes the container's layout values through plain functions and judges, from the leading
// bytes and a total size alone, whether input could be a container. ExamineAES256ContainerHead
// gives a verdict without throwing. The pointer form of CheckAES256ContainerHead turns that
// verdict into an exception, and the stream form gathers the bytes and size and passes them on to
// it.
const std::uint8_t *GetAES256ContainerMagic() noexcept {
    return AES256ContainerMagic;
}
int GetAES256ContainerMagicSize() noexcept {
    return AES256ContainerMagicSize;
}
int GetAES256ContainerSaltSize() noexcept {
    return AES256ContainerSaltSize;
}
int GetAES256ContainerIVSize() noexcept {
    return AES256ContainerIVSize;
}
int GetAES256ContainerHeaderSize() noexcept {
    return AES256ContainerHeaderSize;
}
int GetAES256ContainerTagSize() noexcept {
    return AES256ContainerTagSize;
}
int GetAES256ContainerOverhead() noexcept {
    return AES256ContainerOverhead;
}
std::int64_t GetAES256ContainerMaxPlaintextSize() noexcept {
    return AES256ContainerMaxPlaintextSize;
}
int GetAES256ContainerIterations() noexcept {
    return AES256ContainerIterations;
}
int GetAES256ContainerKeySize() noexcept {
    return AES256ContainerKeySize;
}

TAES256ContainerHead ExamineAES256ContainerHead(const std::uint8_t *Head, std::size_t HeadCount,
                                                std::int64_t Size) {
    // Clamping a negative Size to 0 keeps the cast from turning it into a huge count. With Size 3,
    // at most three bytes are compared.
    const std::size_t Compared = std::min(
        {HeadCount, sizeof AES256ContainerMagic, static_cast<std::size_t>(std::max<std::int64_t>(Size, 0))});
    // Wrong bytes outrank a short size, so brief foreign input is not reported as truncated. With
    // nothing to compare, Head is never touched and the size decides.
    if (Compared > 0 && std::memcmp(Head, AES256ContainerMagic, Compared) != 0)
        return TAES256ContainerHead::NotAContainer;
    if (Size < AES256ContainerOverhead)
        return TAES256ContainerHead::Truncated;
    // The check above keeps this difference from going negative; a plaintext of exactly the
    // maximum still passes.
    if (Size - AES256ContainerOverhead > AES256ContainerMaxPlaintextSize)
        return TAES256ContainerHead::TooLarge;
    return TAES256ContainerHead::Plausible;
}

void CheckAES256ContainerHead(const std::uint8_t *Head, std::size_t HeadCount, std::int64_t Size) {
    RaiseForContainerHead(ExamineAES256ContainerHead(Head, HeadCount, Size));
}

void CheckAES256ContainerHead(TStream *InputStream) {
    if (!InputStream)
        throw EArgumentException("InputStream is nil.");
    // The container may begin mid-stream: at position 100 of 150 bytes, Size is 50.
    const std::int64_t Start = InputStream->Position();
    const std::int64_t Size = std::max<std::int64_t>(0, InputStream->Size() - Start);
    std::uint8_t Head[sizeof AES256ContainerMagic] = {};
    const auto Count = static_cast<std::size_t>(std::min<std::int64_t>(Size, sizeof Head));
    InputStream->ReadBuffer(Head, static_cast<std::int64_t>(Count));
    // Rewinds before the verdict can throw, so a refused stream is also back at Start.
    InputStream->SetPosition(Start);
    CheckAES256ContainerHead(Head, Count, Size);
}

void CheckAES256PlaintextSize(std::int64_t Size) {
    if (Size > AES256ContainerMaxPlaintextSize)
        RaisePlaintextTooLarge();
}

} // namespace velmora
