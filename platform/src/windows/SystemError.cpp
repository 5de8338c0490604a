#include "SystemError.h"

#include "platform/UnicodeString.h"

#include <windows.h>

namespace velmora {

std::string SystemErrorText(unsigned long Code) {
    wchar_t Buffer[512];
    DWORD Length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code,
                                    0, Buffer, sizeof Buffer / sizeof Buffer[0], nullptr);
    while (Length > 0 && (Buffer[Length - 1] <= L' ' || Buffer[Length - 1] == L'.'))
        --Length;
    if (Length == 0)
        return "System error " + std::to_string(Code);
    return UnicodeToUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(Buffer), Length));
}

} // namespace velmora
