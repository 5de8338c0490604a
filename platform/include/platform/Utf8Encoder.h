#pragma once
// UTF-16 to UTF-8 one code unit at a time, for text that must go straight into a buffer of its own.

#include "platform/Memory.h"

#include <cstdint>
#include <string_view>

namespace velmora {

// UTF-16 code units to UTF-8 bytes as the units arrive, for text that must go straight into a buffer
// of its own (a password typed on a console). An unpaired surrogate becomes U+FFFD. It is the one
// encoder: UnicodeToUtf8, and with it TEncoding::UTF8, is built on it. Put takes one std::uint8_t.
class TUtf8Encoder {
public:
    TUtf8Encoder() = default;
    ~TUtf8Encoder() { SecureZero(&FHigh, sizeof FHigh); } // it may hold half of a password's character
    TUtf8Encoder(const TUtf8Encoder &) = delete;
    TUtf8Encoder &operator=(const TUtf8Encoder &) = delete;

    template <class TPut> void Add(char16_t Unit, TPut &&Put) {
        if (FHigh != 0) {
            const char32_t High = FHigh;
            FHigh = 0;
            if (IsLow(Unit)) {
                Emit(0x10000 + ((High - 0xD800) << 10) + (Unit - 0xDC00), Put);
                return;
            }
            Emit(Replacement, Put);
        }
        if (IsHigh(Unit))
            FHigh = Unit;
        else
            Emit(IsLow(Unit) ? Replacement : char32_t{Unit}, Put);
    }

    // The end of the text: a high surrogate still waiting for its pair is unpaired.
    template <class TPut> void Finish(TPut &&Put) {
        if (FHigh != 0) {
            FHigh = 0;
            Emit(Replacement, Put);
        }
    }

private:
    static constexpr char32_t Replacement = 0xFFFD;
    static bool IsHigh(char16_t Unit) noexcept { return Unit >= 0xD800 && Unit <= 0xDBFF; }
    static bool IsLow(char16_t Unit) noexcept { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

    template <class TPut> static void Emit(char32_t C, TPut &Put) {
        if (C < 0x80) {
            Put(static_cast<std::uint8_t>(C));
        } else if (C < 0x800) {
            Put(static_cast<std::uint8_t>(0xC0 | (C >> 6)));
            Put(static_cast<std::uint8_t>(0x80 | (C & 0x3F)));
        } else if (C < 0x10000) {
            Put(static_cast<std::uint8_t>(0xE0 | (C >> 12)));
            Put(static_cast<std::uint8_t>(0x80 | ((C >> 6) & 0x3F)));
            Put(static_cast<std::uint8_t>(0x80 | (C & 0x3F)));
        } else {
            Put(static_cast<std::uint8_t>(0xF0 | (C >> 18)));
            Put(static_cast<std::uint8_t>(0x80 | ((C >> 12) & 0x3F)));
            Put(static_cast<std::uint8_t>(0x80 | ((C >> 6) & 0x3F)));
            Put(static_cast<std::uint8_t>(0x80 | (C & 0x3F)));
        }
    }

    char16_t FHigh = 0;
};

// Every UTF-8 byte of Text, in order, to Put.
template <class TPut> void EncodeUtf8(std::u16string_view Text, TPut &&Put) {
    TUtf8Encoder Encoder;
    for (const char16_t Unit : Text)
        Encoder.Add(Unit, Put);
    Encoder.Finish(Put);
}

} // namespace velmora
