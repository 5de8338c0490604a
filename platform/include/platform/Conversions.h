#pragma once
// Number and hexadecimal conversions with the system's own error messages.

#include "platform/UnicodeString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

inline constexpr char16_t HexDigits[] = u"0123456789ABCDEF";

// Two upper-case hex digits, high nibble first, written to Out[0] and Out[1].
constexpr void ByteToHex(std::uint8_t Value, char16_t *Out) noexcept {
    Out[0] = HexDigits[Value >> 4];
    Out[1] = HexDigits[Value & 0x0F];
}

// Value of one hex digit ("0"-"9", "A"-"F", "a"-"f"), or -1.
constexpr int HexDigitValue(char16_t C) noexcept {
    if (C >= u'0' && C <= u'9')
        return C - u'0';
    if (C >= u'A' && C <= u'F')
        return C - u'A' + 10;
    if (C >= u'a' && C <= u'f')
        return C - u'a' + 10;
    return -1;
}

// Count bytes as 2 * Count upper-case hex digits at Out, high nibble first.
void BytesToHex(const std::uint8_t *Bytes, std::size_t Count, char16_t *Out) noexcept;

// Hex digits to bytes, the text given in pieces: characters are taken in pairs from the start, and a
// pair that is not two hex digits raises the EConvertError that StrToInt gives for "$" and the pair,
// the first such pair being the one reported. A single character left over at the end is ignored.
class THexDecoder {
public:
    // ExpectedDigits only sizes the result in advance.
    explicit THexDecoder(std::size_t ExpectedDigits = 0);
    void Put(std::u16string_view Digits);
    // The bytes of the pairs so far; the decoder is empty afterwards.
    TBytes TakeBytes() noexcept;

private:
    TBytes FBytes;
    char16_t FPending = 0;
    bool FHasPending = false;
};

// Decimal with an optional sign, or hexadecimal after "$"; anything else raises EConvertError
// "'%s' is not a valid integer value" with the whole text for %s. The value must fit in 32 bits.
std::int32_t StrToInt(std::u16string_view Text);

// The message StrToInt raises for Text.
UnicodeString InvalidIntegerMessage(std::u16string_view Text);

// Decimal digits, "-" first when negative, no grouping.
UnicodeString IntToStr(std::int64_t Value);

} // namespace velmora
