/*
 * Turns UTF-16 text into bytes and back, as UTF-8 or as little-endian UTF-16. Callers reach the
 * two stateless encodings through shared objects made on first use. Both decoders check the
 * requested range before they touch the bytes.
 */
#include "platform/Encoding.h"
#include "platform/Exceptions.h"

#include <bit>
#include <cstring>
#include <string_view>

namespace velmora {

namespace {

// Subtracts instead of adding Index and Count, which could wrap around for a huge Count. An empty
// range at the very end passes.
void CheckRange(const TBytes &Bytes, std::size_t Index, std::size_t Count) {
    if (Index > Bytes.size() || Count > Bytes.size() - Index)
        throw EArgumentException(std::string_view("Byte range is outside the array."));
}

class TUTF8Encoding final : public TEncoding {
public:
    TBytes GetBytes(std::u16string_view Text) const override {
        const std::string Utf8 = UnicodeToUtf8(Text);
        return TBytes(Utf8.begin(), Utf8.end());
    }

    UnicodeString GetString(const TBytes &Bytes, std::size_t Index, std::size_t Count) const override {
        CheckRange(Bytes, Index, Count);
        return Utf8ToUnicode(std::string_view(reinterpret_cast<const char *>(Bytes.data()) + Index, Count));
    }
};

class TUnicodeEncoding final : public TEncoding {
public:
    // Low byte first on every machine: u'é' (0x00E9) becomes E9 00. Lone surrogates are copied as
    // they are.
    TBytes GetBytes(std::u16string_view Text) const override {
        TBytes Bytes(Text.size() * 2);
        if constexpr (std::endian::native == std::endian::little) {
            // The data pointer of an empty vector may be null, which memcpy doesn't allow even for
            // zero bytes.
            if (!Text.empty())
                std::memcpy(Bytes.data(), Text.data(), Bytes.size());
        } else {
            for (std::size_t I = 0; I < Text.size(); ++I) {
                Bytes[2 * I] = static_cast<std::uint8_t>(Text[I] & 0xFF);
                Bytes[2 * I + 1] = static_cast<std::uint8_t>(Text[I] >> 8);
            }
        }
        return Bytes;
    }

    UnicodeString GetString(const TBytes &Bytes, std::size_t Index, std::size_t Count) const override {
        CheckRange(Bytes, Index, Count);
        // A single byte is refused, while three bytes decode to one character and zero bytes to an
        // empty string.
        if (Count == 1)
            throw EEncodingError(std::string_view(
                "No mapping for the Unicode character exists in the target multi-byte code page"));
        // An odd last byte is no code unit and is dropped.
        UnicodeString Text(Count / 2, u'\0');
        const std::uint8_t *P = Bytes.data() + Index;
        if constexpr (std::endian::native == std::endian::little) {
            if (!Text.empty())
                std::memcpy(Text.data(), P, Text.size() * 2);
        } else {
            for (std::size_t I = 0; I < Text.size(); ++I)
                Text[I] = static_cast<char16_t>(P[2 * I] | (P[2 * I + 1] << 8));
        }
        return Text;
    }
};

} // namespace

const TEncoding &TEncoding::UTF8() {
    static const TUTF8Encoding Encoding;
    return Encoding;
}

const TEncoding &TEncoding::Unicode() {
    static const TUnicodeEncoding Encoding;
    return Encoding;
}

} // namespace velmora
