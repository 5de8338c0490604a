/*
 * Holds secret bytes in a buffer reserved once and not regrown, so the pages locked in the
 * constructor are the ones that hold the bytes until the destructor. An append that would pass the
 * capacity is refused, since a reallocation would leave a copy in memory that is neither locked
 * nor wiped. The text helpers encode straight into such a buffer, byte by byte.
 */
#include "platform/Secret.h"

#include "SecretPages.h"
#include "platform/Utf8Encoder.h"

#include <cstring>

namespace velmora {

TSecretBytes::TSecretBytes(std::size_t Capacity, TWipe Wipe) : FWipe(Wipe) {
    FBytes.reserve(Capacity);
    FLockFailure = LockSecretPages(FBytes.data(), FBytes.capacity());
}

TSecretBytes::~TSecretBytes() {
    // The wipe comes first, so the pages stay locked as long as they hold the secret.
    Wipe();
    UnlockSecretPages(FBytes.data(), FBytes.capacity());
}

bool TSecretBytes::Append(std::uint8_t Byte) noexcept {
    if (FBytes.size() >= FBytes.capacity())
        return false;
    FBytes.push_back(Byte); // within the reserved capacity: never reallocates
    return true;
}

bool TSecretBytes::AppendZeros(std::size_t Count) noexcept {
    // Size() + Count could wrap for a huge Count; this difference can't, as the size never exceeds
    // the capacity.
    if (Count > FBytes.capacity() - FBytes.size())
        return false;
    FBytes.resize(FBytes.size() + Count);
    return true;
}

bool TSecretBytes::SameAs(const TSecretBytes &Other) const noexcept {
    return FBytes.size() == Other.FBytes.size() &&
           (FBytes.empty() || std::memcmp(FBytes.data(), Other.FBytes.data(), FBytes.size()) == 0);
}

void TSecretBytes::Wipe() noexcept {
    // Growing within the capacity only zero-fills; the wipe then covers every byte ever used.
    FBytes.resize(FBytes.capacity());
    if (!FBytes.empty())
        FWipe(FBytes.data(), FBytes.size());
    FBytes.clear();
}

// Unlike Wipe, keeps the size and leaves the bytes between size and capacity alone.
void TSecretBytes::WipeInPlace() noexcept {
    if (!FBytes.empty())
        FWipe(FBytes.data(), FBytes.size());
}

bool AppendUtf8(TSecretBytes &Secret, std::u16string_view Text) noexcept {
    bool Fits = true;
    // One refused byte makes the result false for good; the bytes that fitted stay in Secret.
    EncodeUtf8(Text, [&Secret, &Fits](std::uint8_t Byte) { Fits = Secret.Append(Byte) && Fits; });
    return Fits;
}

// Low byte first: U+20AC is appended as AC 20. On false, the units before stay, and perhaps half
// of the last.
bool AppendUtf16LE(TSecretBytes &Secret, std::u16string_view Text) noexcept {
    for (const char16_t Unit : Text)
        if (!Secret.Append(static_cast<std::uint8_t>(Unit & 0xFF)) ||
            !Secret.Append(static_cast<std::uint8_t>(Unit >> 8)))
            return false;
    return true;
}

} // namespace velmora
