#pragma once
// Text and bytes as the rest of the system sees them: text is UTF-16 code units, because every text
// length the programs state is counted in code units; bytes are a plain growable array.

#include "platform/Export.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

using UnicodeString = std::u16string;
using TBytes = std::vector<std::uint8_t>;

// UTF-8 <-> UTF-16 for talking to the operating system, Qt and std::exception::what(). Invalid input
// becomes U+FFFD, so the result is always well formed.
VELMORA_EXPORT UnicodeString Utf8ToUnicode(std::string_view Text);
VELMORA_EXPORT std::string UnicodeToUtf8(std::u16string_view Text);

} // namespace velmora
