// Arbitrary text into the hex reader and the decryption behind it: every input must end in a result
// or in one of the library's exceptions, never in a crash, a leak or a foreign exception.

#include "OpenSSL3EncryptAES256.h"

#include "platform/Encoding.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// A leading zero byte takes the rest as raw UTF-16LE code units (unpaired surrogates included);
// anything else is read as UTF-8, so that mutations of a hex text stay easy to reach.
velmora::UnicodeString TextOf(const std::uint8_t *Data, std::size_t Size) {
    if (Size > 0 && Data[0] == 0) {
        velmora::UnicodeString Text((Size - 1) / 2, u'\0');
        for (std::size_t I = 0; I < Text.size(); ++I)
            Text[I] = static_cast<char16_t>(Data[1 + 2 * I] | (Data[2 + 2 * I] << 8));
        return Text;
    }
    return velmora::Utf8ToUnicode(std::string_view(reinterpret_cast<const char *>(Data), Size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    static const velmora::TBytes Password = velmora::TEncoding::Unicode().GetBytes(u"tamarind");
    const velmora::UnicodeString Text = TextOf(Data, Size);
    try {
        const velmora::UnicodeString Plain = velmora::DecryptAES256String(Password, Text, velmora::TEncoding::Unicode());
        // Only an authentic container decrypts, and its hex text holds at least the 52 bytes of overhead.
        if (!Text.empty() && Text.size() < 104) std::abort();
        (void)Plain;
    } catch (const velmora::Exception &) {
        // The library's own errors are the expected way out for bad input.
    }
    return 0;
}
