#pragma once
// QString and UnicodeString are both UTF-16, so crossing between them copies code units unchanged,
// unpaired surrogates included.

#include "platform/UnicodeString.h"

#include <QString>

namespace velmora {

inline QString ToQString(std::u16string_view Text) {
    return QString(reinterpret_cast<const QChar *>(Text.data()), static_cast<qsizetype>(Text.size()));
}

inline UnicodeString ToUnicodeString(const QString &Text) {
    return UnicodeString(reinterpret_cast<const char16_t *>(Text.utf16()),
                         static_cast<std::size_t>(Text.size()));
}

// The string's own code units, not a copy: for a password, whose only copy then is the bytes made from
// them.
inline std::u16string_view Utf16Of(const QString &Text) {
    return {reinterpret_cast<const char16_t *>(Text.utf16()), static_cast<std::size_t>(Text.size())};
}

} // namespace velmora
