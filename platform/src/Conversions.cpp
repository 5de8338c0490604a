#include "platform/Conversions.h"
#include "platform/Exceptions.h"

#include <limits>
#include <string>

namespace velmora {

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
    if (I < Text.size() && (Text[I] == u'-' || Text[I] == u'+')) Negative = Text[I++] == u'-';
    const bool Hex = I < Text.size() && Text[I] == u'$';
    if (Hex) ++I;
    if (I == Text.size()) return Fail();

    std::int64_t Value = 0;
    for (; I < Text.size(); ++I) {
        int Digit;
        if (Hex) {
            Digit = HexDigitValue(Text[I]);
        } else {
            Digit = (Text[I] >= u'0' && Text[I] <= u'9') ? Text[I] - u'0' : -1;
        }
        if (Digit < 0) return Fail();
        Value = Value * (Hex ? 16 : 10) + Digit;
        // Hexadecimal spans the full 32 bits ($FFFFFFFF is -1); decimal must fit the signed range.
        if (Value > (Hex ? 0xFFFFFFFFLL : 0x80000000LL)) return Fail();
    }
    if (Hex) Value = static_cast<std::int32_t>(static_cast<std::uint32_t>(Value));
    if (Negative) Value = -Value;
    if (Value > std::numeric_limits<std::int32_t>::max() || Value < std::numeric_limits<std::int32_t>::min())
        return Fail();
    return static_cast<std::int32_t>(Value);
}

UnicodeString IntToStr(std::int64_t Value) {
    const std::string Digits = std::to_string(Value);
    return UnicodeString(Digits.begin(), Digits.end());
}

} // namespace velmora
