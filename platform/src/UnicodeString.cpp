/*
 * Converts text between UTF-8 and UTF-16. Malformed UTF-8 doesn't stop the decoding: each broken
 * sequence becomes one U+FFFD and the loop goes on behind it. The other direction collects the
 * bytes that EncodeUtf8 hands out.
 */
#include "platform/UnicodeString.h"
#include "platform/Utf8Encoder.h"

namespace velmora {

namespace {
constexpr char32_t Replacement = 0xFFFD;

void AppendUtf16(UnicodeString &Out, char32_t C) {
    if (C < 0x10000) {
        Out.push_back(static_cast<char16_t>(C));
    } else {
        // U+1F600 leaves 0xF600 here: the top bits 0x3D give 0xD83D, the low ten bits 0x200 give
        // 0xDE00.
        C -= 0x10000;
        Out.push_back(static_cast<char16_t>(0xD800 + (C >> 10)));
        Out.push_back(static_cast<char16_t>(0xDC00 + (C & 0x3FF)));
    }
}

} // namespace

UnicodeString Utf8ToUnicode(std::string_view Text) {
    UnicodeString Out;
    // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
    Out.reserve(Text.size());
    const auto *P = reinterpret_cast<const unsigned char *>(Text.data());
    const std::size_t N = Text.size();
    std::size_t I = 0;
    while (I < N) {
        const unsigned char B = P[I];
        if (B < 0x80) {
            Out.push_back(B);
            ++I;
            continue;
        }
        int Len;
        char32_t C;
        // The smallest code point that needs this length; it rejects overlong forms such as C0 80,
        // which decodes to 0.
        char32_t Min;
        if ((B & 0xE0) == 0xC0) {
            Len = 2, C = B & 0x1F, Min = 0x80;
        } else if ((B & 0xF0) == 0xE0) {
            Len = 3, C = B & 0x0F, Min = 0x800;
        } else if ((B & 0xF8) == 0xF0) {
            Len = 4, C = B & 0x07, Min = 0x10000;
        } else {
            Out.push_back(Replacement);
            ++I;
            continue;
        }
        int Taken = 1;
        // Stops at the first byte that doesn't continue the sequence, so E2 82 41 gives one
        // replacement and then the letter A.
        while (Taken < Len && I + Taken < N && (P[I + Taken] & 0xC0) == 0x80) {
            C = (C << 6) | (P[I + Taken] & 0x3F);
            ++Taken;
        }
        if (Taken < Len || C < Min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) {
            // A broken sequence counts as one replacement; resume after the bytes that belonged to it.
            Out.push_back(Replacement);
            I += Taken;
            continue;
        }
        AppendUtf16(Out, C);
        I += Len;
    }
    return Out;
}

std::string UnicodeToUtf8(std::u16string_view Text) {
    std::string Out;
    // Only a starting size: a single unit can take three bytes.
    Out.reserve(Text.size());
    EncodeUtf8(Text, [&Out](std::uint8_t Byte) { Out.push_back(static_cast<char>(Byte)); });
    return Out;
}

} // namespace velmora
