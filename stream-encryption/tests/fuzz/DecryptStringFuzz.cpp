// libFuzzer target: arbitrary text into DecryptAES256String. Every input must end in a text or in one of
// the library's exceptions; a crash, a leak, a sanitizer report or a broken invariant is a finding.
//
// As in the stream target, the fake libcrypto stands behind the loader seam so that key derivation
// takes one iteration while AES-GCM and the tag check stay real. Seeds are hex texts of containers
// made under that cheap derivation.
//
// Invariants after every input:
// - a text of fewer than 104 characters never decrypts (no container is shorter than 52 bytes);
// - a success is exactly the UTF-16LE text of what an independent EVP decryption of the pairs gives;
// - a conversion error names the first pair from the start that is not two hex digits.

#include "EvpReference.h"
#include "FakeLibCrypto.h"
#include "OpenSSL3EncryptAES256.h"

#include "platform/Conversions.h"
#include "platform/Encoding.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace velmora;
using namespace velmora::testing;

namespace {

[[noreturn]] void Broken(const char *What) {
    std::fprintf(stderr, "invariant broken: %s\n", What);
    std::abort();
}

// A leading zero byte takes the rest as raw UTF-16LE code units (unpaired surrogates included);
// anything else is read as UTF-8, so that mutations of a hex text stay easy to reach.
UnicodeString TextOf(const std::uint8_t *Data, std::size_t Size) {
    if (Size > 0 && Data[0] == 0) {
        UnicodeString Text((Size - 1) / 2, u'\0');
        for (std::size_t I = 0; I < Text.size(); ++I)
            Text[I] = static_cast<char16_t>(Data[1 + 2 * I] | (Data[2 + 2 * I] << 8));
        return Text;
    }
    return Utf8ToUnicode(std::string_view(reinterpret_cast<const char *>(Data), Size));
}

// The bytes of the leading pairs up to the first bad one, and that bad pair's message if there is one.
TByteVector PairsOf(const UnicodeString &Text, UnicodeString &BadPairMessage) {
    TByteVector Bytes;
    for (std::size_t I = 0; I + 1 < Text.size(); I += 2) {
        const int High = HexDigitValue(Text[I]);
        const int Low = HexDigitValue(Text[I + 1]);
        if (High < 0 || Low < 0) {
            const char16_t Pair[] = {u'$', Text[I], Text[I + 1]};
            BadPairMessage = InvalidIntegerMessage(std::u16string_view(Pair, 3));
            break;
        }
        Bytes.push_back(static_cast<std::uint8_t>(High << 4 | Low));
    }
    return Bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    static const TBytes Password = TEncoding::Unicode().GetBytes(u"tamarind");
    TFakeLibCrypto Fake;
    const UnicodeString Text = TextOf(Data, Size);
    UnicodeString BadPair;
    const TByteVector Container = PairsOf(Text, BadPair);

    try {
        const UnicodeString Plain = DecryptAES256String(Password, Text, TEncoding::Unicode());
        if (Text.empty()) {
            if (!Plain.empty())
                Broken("an empty text gave a text");
            return 0;
        }
        if (Text.size() < 104)
            Broken("a text too short for a container decrypted");
        if (!BadPair.empty())
            Broken("a bad pair was accepted");
        const auto Expected = ReferenceOpen(Password, Container, TFakeLibCrypto::CheapIterations);
        if (!Expected)
            Broken("an input that does not authenticate was accepted");
        if (Plain != TEncoding::Unicode().GetString(TBytes(Expected->begin(), Expected->end())))
            Broken("the text differs from an independent decryption");
    } catch (const EConvertError &Error) {
        if (Error.Message() != BadPair)
            Broken("the wrong pair was reported");
    } catch (const Exception &) {
        if (!BadPair.empty())
            Broken("a bad pair reached the decryption");
    }
    return 0;
}
