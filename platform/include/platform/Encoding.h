#pragma once
// Text encodings: text to bytes without a byte-order mark, and bytes back to text.

#include "platform/Export.h"
#include "platform/UnicodeString.h"

#include <cstddef>

namespace velmora {

class VELMORA_EXPORT TEncoding {
public:
    virtual ~TEncoding() = default;

    virtual TBytes GetBytes(std::u16string_view Text) const = 0;
    // The text of Count bytes from Index; EEncodingError when a positive count gives no character.
    virtual UnicodeString GetString(const TBytes &Bytes, std::size_t Index, std::size_t Count) const = 0;
    UnicodeString GetString(const TBytes &Bytes) const { return GetString(Bytes, 0, Bytes.size()); }

    // UTF-8; an unpaired surrogate is written as U+FFFD and invalid bytes read as U+FFFD.
    static const TEncoding &UTF8();
    // UTF-16LE, low byte first; code units are copied as they are, unpaired surrogates included.
    static const TEncoding &Unicode();
};

} // namespace velmora
