/*
 * Converts between bytes and hexadecimal text and between integers and decimal text. Two tables
 * built at compile time serve the bulk hex paths: BytesToHex writes a pair of digits per byte, and
 * THexDecoder gathers bytes from text that arrives in pieces until TakeBytes hands them over. Bad
 * digits in either the decoder or StrToInt end in an EConvertError with the same wording.
 */
#include "platform/Conversions.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace velmora {

namespace {

// Both characters of every byte value at once: one table load and one store per byte.
struct THexPairs {
    std::array<std::array<char16_t, 2>, 256> Pairs{};
    constexpr THexPairs() {
        for (int B = 0; B < 256; ++B)
            Pairs[B] = {HexDigits[B >> 4], HexDigits[B & 0x0F]};
    }
};
constexpr THexPairs HexPairs;

// Digit values of the ASCII hex digits, -1 for every other character below 128.
struct TDigitTable {
    std::array<std::int8_t, 128> Values{};
    constexpr TDigitTable() {
        for (int C = 0; C < 128; ++C)
            Values[C] = static_cast<std::int8_t>(HexDigitValue(static_cast<char16_t>(C)));
    }
};
constexpr TDigitTable DigitTable;

// The bound keeps the lookup inside the table; characters from 128 up, such as full-width digits,
// count as no digit.
inline int DigitOf(char16_t C) noexcept {
    return C < 128 ? DigitTable.Values[C] : -1;
}

// Reports the pair in `$` notation: 'G' and '1' give "'$G1' is not a valid integer value".
[[noreturn]] void BadPair(char16_t High, char16_t Low) {
    const char16_t Pair[] = {u'$', High, Low};
    throw EConvertError(InvalidIntegerMessage(std::u16string_view(Pair, 3)));
}

} // namespace

// Out needs room for 2 * Count characters; no terminator is written.
void BytesToHex(const std::uint8_t *Bytes, std::size_t Count, char16_t *Out) noexcept {
    for (std::size_t I = 0; I < Count; ++I)
        std::memcpy(Out + 2 * I, HexPairs.Pairs[Bytes[I]].data(), 4);
}

THexDecoder::THexDecoder(std::size_t ExpectedDigits) {
    FBytes.reserve(ExpectedDigits / 2);
}

// Pieces may split a pair anywhere: "4" then "1F" yields 0x41 and leaves 'F' pending. A pending
// digit is checked only when its partner arrives.
void THexDecoder::Put(std::u16string_view Digits) {
    if (Digits.empty())
        return;
    if (FHasPending) {
        const int High = DigitOf(FPending), Low = DigitOf(Digits[0]);
        // -1 has the sign bit set, so the OR is negative if either digit is bad.
        if ((High | Low) < 0)
            BadPair(FPending, Digits[0]);
        FBytes.push_back(static_cast<std::uint8_t>(High << 4 | Low));
        FHasPending = false;
        Digits.remove_prefix(1);
    }
    // Through a small block on the stack into reserved memory, rather than zero-filled first.
    constexpr std::size_t BlockBytes = 2048;
    std::uint8_t Block[BlockBytes];
    const std::size_t Count = Digits.size() / 2;
    const char16_t *In = Digits.data();
    for (std::size_t Done = 0; Done < Count;) {
        const std::size_t N = std::min(BlockBytes, Count - Done);
        for (std::size_t I = 0; I < N; ++I, In += 2) {
            const int High = DigitOf(In[0]), Low = DigitOf(In[1]);
            if ((High | Low) < 0)
                BadPair(In[0], In[1]);
            Block[I] = static_cast<std::uint8_t>(High << 4 | Low);
        }
        FBytes.insert(FBytes.end(), Block, Block + N);
        Done += N;
    }
    if (Digits.size() % 2) {
        FPending = Digits.back();
        FHasPending = true;
    }
}

// Leaves the decoder empty for reuse. A digit still waiting for its partner is dropped without an
// error.
TBytes THexDecoder::TakeBytes() noexcept {
    TBytes Bytes = std::move(FBytes);
    FBytes.clear();
    FHasPending = false;
    return Bytes;
}

UnicodeString InvalidIntegerMessage(std::u16string_view Text) {
    UnicodeString Message = u"'";
    Message += Text;
    Message += u"' is not a valid integer value";
    return Message;
}

std::int32_t StrToInt(std::u16string_view Text) {
    const auto Fail = [Text]() -> std::int32_t { throw EConvertError(InvalidIntegerMessage(Text)); };
    std::size_t I = 0;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == u'-' || Text[I] == u'+'))
        Negative = Text[I++] == u'-';
    const bool Hex = I < Text.size() && Text[I] == u'$';
    if (Hex)
        ++I;
    // Catches "", "-" and "$", which have no digits.
    if (I == Text.size())
        return Fail();

    // 64 bits, with the limit checked after each digit, so the next multiplication can't overflow.
    std::int64_t Value = 0;
    for (; I < Text.size(); ++I) {
        int Digit;
        if (Hex) {
            Digit = HexDigitValue(Text[I]);
        } else {
            Digit = (Text[I] >= u'0' && Text[I] <= u'9') ? Text[I] - u'0' : -1;
        }
        if (Digit < 0)
            return Fail();
        Value = Value * (Hex ? 16 : 10) + Digit;
        // Hexadecimal spans the full 32 bits ($FFFFFFFF is -1); decimal must fit the signed range.
        if (Value > (Hex ? 0xFFFFFFFFLL : 0x80000000LL))
            return Fail();
    }
    // Reinterpreted before the sign is applied: "$FFFFFFFF" is -1, so "-$FFFFFFFF" is 1.
    if (Hex)
        Value = static_cast<std::int32_t>(static_cast<std::uint32_t>(Value));
    if (Negative)
        Value = -Value;
    // The loop lets 2147483648 through so that "-2147483648" works; without the minus it fails
    // here, as does "-$80000000", which negates to 2147483648.
    if (Value > std::numeric_limits<std::int32_t>::max() || Value < std::numeric_limits<std::int32_t>::min())
        return Fail();
    return static_cast<std::int32_t>(Value);
}

UnicodeString IntToStr(std::int64_t Value) {
    const std::string Digits = std::to_string(Value);
    return UnicodeString(Digits.begin(), Digits.end());
}

} // namespace velmora
