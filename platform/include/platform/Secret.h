#pragma once
// Secret bytes, a password or a key: one buffer of fixed capacity, taken before any byte is in it, so
// the bytes never move and no copy is left behind in freed memory. Its pages are locked in memory and
// left out of core dumps as far as the system allows (a low lock limit only costs the locking), and
// every byte it ever held is wiped when it goes, with a wipe the compiler cannot drop.

#include "platform/Memory.h"
#include "platform/UnicodeString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

class TSecretBytes {
public:
    using TWipe = void (*)(void *Data, std::size_t Count) noexcept;

    // Wipe is SecureZero unless the owner has a wipe of its own to use (the library's is libcrypto's).
    explicit TSecretBytes(std::size_t Capacity, TWipe Wipe = &SecureZero);
    ~TSecretBytes();
    TSecretBytes(const TSecretBytes &) = delete;
    TSecretBytes &operator=(const TSecretBytes &) = delete;

    const TBytes &Bytes() const noexcept { return FBytes; }
    std::uint8_t *Data() noexcept { return FBytes.data(); }
    std::size_t Size() const noexcept { return FBytes.size(); }
    bool Empty() const noexcept { return FBytes.empty(); }

    // False when the buffer is full: it never grows.
    bool Append(std::uint8_t Byte) noexcept;
    // Count zero bytes at the end, for a secret written in place (a derived key); false when they do
    // not fit.
    bool AppendZeros(std::size_t Count) noexcept;
    bool SameAs(const TSecretBytes &Other) const noexcept;
    // Why the buffer could not be locked in memory, as the system's code (a lock limit too low for it,
    // say); 0 when it is locked.
    int LockFailure() const noexcept { return FLockFailure; }

    // Zeros every byte ever held and empties the buffer.
    void Wipe() noexcept;
    // Zeros the bytes but keeps the length: for a secret still referred to by a call in progress that
    // has no more use for it (a password once the key is derived).
    void WipeInPlace() noexcept;

private:
    TBytes FBytes;
    TWipe FWipe;
    int FLockFailure = 0;
};

// Text as the programs turn a password into bytes, straight into Secret so that the encoding makes
// no other copy: UTF-8 (at most three bytes a code unit) with the same U+FFFD for an unpaired
// surrogate as UnicodeToUtf8, or UTF-16LE (two bytes a code unit). False when Secret is too small.
bool AppendUtf8(TSecretBytes &Secret, std::u16string_view Text) noexcept;
bool AppendUtf16LE(TSecretBytes &Secret, std::u16string_view Text) noexcept;
inline constexpr std::size_t MaxUtf8BytesPerUnit = 3;

// From here on the process writes no core dump and its memory cannot be read by other processes of
// the same user, as far as the system allows: on Linux a core-file limit of 0 and not dumpable, on
// Windows no error-reporting dialog and an access list that lets the user's other processes only wait
// for it, end it and ask its name. Called once, before any secret exists: velmora-cli before it reads
// a password, the windows when their application object is made.
void ForbidProcessDumps() noexcept;

} // namespace velmora
