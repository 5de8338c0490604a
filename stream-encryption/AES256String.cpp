// Texts to the hexadecimal form of a container and back, over two memory streams per call.

#include "OpenSSL3EncryptAES256.h"

#include "platform/Conversions.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace velmora {

namespace {

// Both characters of every byte value at once: the conversion of a large text is one table load and
// one store per byte.
struct THexPairs {
    std::array<std::array<char16_t, 2>, 256> Pairs{};
    constexpr THexPairs() {
        for (int B = 0; B < 256; ++B) Pairs[B] = {HexDigits[B >> 4], HexDigits[B & 0x0F]};
    }
};
constexpr THexPairs HexPairs;

// Digit values of the ASCII hex digits, -1 for every other character below 128.
struct TDigitTable {
    std::array<std::int8_t, 128> Values{};
    constexpr TDigitTable() {
        for (int C = 0; C < 128; ++C) Values[C] = static_cast<std::int8_t>(HexDigitValue(static_cast<char16_t>(C)));
    }
};
constexpr TDigitTable DigitTable;

inline int DigitOf(char16_t C) noexcept { return C < 128 ? DigitTable.Values[C] : -1; }

// A large fresh buffer costs one page fault per 4 KiB when first written, which for the hex text of a
// few MiB takes longer than the encryption itself; large pages cut that to one fault per 2 MiB. Only a
// hint: the kernel may ignore it.
void AdviseLargePages(void *Buffer, std::size_t Bytes) noexcept {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t LargePage = 2u << 20;
    if (Bytes < 2 * LargePage) return;
    const auto Begin = (reinterpret_cast<std::uintptr_t>(Buffer) + LargePage - 1) & ~(LargePage - 1);
    const auto End = (reinterpret_cast<std::uintptr_t>(Buffer) + Bytes) & ~(LargePage - 1);
    if (End > Begin) ::madvise(reinterpret_cast<void *>(Begin), End - Begin, MADV_HUGEPAGE);
#else
    (void)Buffer, (void)Bytes;
#endif
}

// Large texts are written once: through a small block on the stack straight into reserved memory,
// rather than zero-filled first and overwritten after.
constexpr std::size_t BlockBytes = 2048;

UnicodeString ToHex(const std::uint8_t *Bytes, std::size_t Count) {
    UnicodeString Hex;
    Hex.reserve(Count * 2);
    AdviseLargePages(Hex.data(), Hex.capacity() * sizeof(char16_t));
    char16_t Block[BlockBytes * 2];
    for (std::size_t Done = 0; Done < Count;) {
        const std::size_t N = std::min(BlockBytes, Count - Done);
        for (std::size_t I = 0; I < N; ++I) std::memcpy(Block + 2 * I, HexPairs.Pairs[Bytes[Done + I]].data(), 4);
        Hex.append(Block, N * 2);
        Done += N;
    }
    return Hex;
}

// Every pair is parsed before anything is decrypted; a single character left at the end is ignored.
TBytes FromHex(const UnicodeString &HexText) {
    const std::size_t Count = HexText.size() / 2;
    TBytes Bytes;
    Bytes.reserve(Count);
    std::uint8_t Block[BlockBytes];
    const char16_t *In = HexText.data();
    for (std::size_t Done = 0; Done < Count;) {
        const std::size_t N = std::min(BlockBytes, Count - Done);
        for (std::size_t I = 0; I < N; ++I, In += 2) {
            const int High = DigitOf(In[0]);
            const int Low = DigitOf(In[1]);
            if ((High | Low) < 0) {
                const char16_t Pair[] = {u'$', In[0], In[1]};
                throw EConvertError(InvalidIntegerMessage(std::u16string_view(Pair, 3)));
            }
            Block[I] = static_cast<std::uint8_t>(High << 4 | Low);
        }
        Bytes.insert(Bytes.end(), Block, Block + N);
        Done += N;
    }
    return Bytes;
}

} // namespace

UnicodeString EncryptAES256String(const TBytes &Password, const UnicodeString &Text, const TEncoding &Encoding,
                                  const TAES256ProgressEvent &OnProgress) {
    if (Text.empty()) return {};

    // Declared output first so that the input is released first. The input stream takes the text's
    // bytes over rather than copying them.
    TMemoryStream OutputStream;
    TMemoryStream InputStream(Encoding.GetBytes(Text));

    EncryptAES256Stream(Password, &InputStream, &OutputStream, OnProgress);

    return ToHex(OutputStream.Memory(), static_cast<std::size_t>(OutputStream.Size()));
}

UnicodeString DecryptAES256String(const TBytes &Password, const UnicodeString &HexText, const TEncoding &Encoding,
                                  const TAES256ProgressEvent &OnProgress) {
    if (HexText.empty()) return {};

    TMemoryStream OutputStream;
    TMemoryStream InputStream(FromHex(HexText));

    DecryptAES256Stream(Password, &InputStream, &OutputStream, OnProgress);

    const TBytes Bytes = OutputStream.TakeBytes();
    return Encoding.GetString(Bytes, 0, Bytes.size());
}

} // namespace velmora
