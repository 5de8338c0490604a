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

} // namespace velmora
