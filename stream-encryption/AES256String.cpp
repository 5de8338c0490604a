// Texts to the hexadecimal form of a container and back, over two memory streams per call.

#include "OpenSSL3EncryptAES256.h"

#include "platform/Conversions.h"
#include "platform/Exceptions.h"

#include <array>
#include <cstring>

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

UnicodeString ToHex(const std::uint8_t *Bytes, std::size_t Count) {
    UnicodeString Hex(Count * 2, u'\0');
    char16_t *Out = Hex.data();
    for (std::size_t I = 0; I < Count; ++I, Out += 2) std::memcpy(Out, HexPairs.Pairs[Bytes[I]].data(), 4);
    return Hex;
}

// Every pair is parsed before anything is decrypted; a single character left at the end is ignored.
TBytes FromHex(const UnicodeString &HexText) {
    TBytes Bytes(HexText.size() / 2);
    const char16_t *In = HexText.data();
    for (std::size_t I = 0; I < Bytes.size(); ++I, In += 2) {
        const int High = DigitOf(In[0]);
        const int Low = DigitOf(In[1]);
        if ((High | Low) < 0) {
            const char16_t Pair[] = {u'$', In[0], In[1]};
            throw EConvertError(InvalidIntegerMessage(std::u16string_view(Pair, 3)));
        }
        Bytes[I] = static_cast<std::uint8_t>(High << 4 | Low);
    }
    return Bytes;
}

} // namespace

UnicodeString EncryptAES256String(const TBytes &Password, const UnicodeString &Text, const TEncoding &Encoding,
                                  const TAES256ProgressEvent &OnProgress) {
    if (Text.empty()) return {};

    // Declared output first so that the input is released first.
    TMemoryStream OutputStream;
    TMemoryStream InputStream;
    {
        const TBytes Bytes = Encoding.GetBytes(Text);
        InputStream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    }
    InputStream.Seek(0, TSeekOrigin::soBeginning);

    EncryptAES256Stream(Password, &InputStream, &OutputStream, OnProgress);

    return ToHex(OutputStream.Memory(), static_cast<std::size_t>(OutputStream.Size()));
}

UnicodeString DecryptAES256String(const TBytes &Password, const UnicodeString &HexText, const TEncoding &Encoding,
                                  const TAES256ProgressEvent &OnProgress) {
    if (HexText.empty()) return {};

    TMemoryStream OutputStream;
    TMemoryStream InputStream;
    {
        const TBytes Container = FromHex(HexText);
        InputStream.WriteBuffer(Container.data(), static_cast<std::int64_t>(Container.size()));
    }
    InputStream.Seek(0, TSeekOrigin::soBeginning);

    DecryptAES256Stream(Password, &InputStream, &OutputStream, OnProgress);

    const std::uint8_t *Plain = OutputStream.Memory();
    const TBytes Bytes(Plain, Plain + OutputStream.Size());
    return Encoding.GetString(Bytes, 0, Bytes.size());
}

} // namespace velmora
