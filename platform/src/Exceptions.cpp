/*
 * Keeps an exception's message in both UTF-16 and UTF-8, whichever of them it was built from.
 */
#include "platform/Exceptions.h"

#include <utility>

namespace velmora {

// FUtf8 is converted from the member, as Message has been moved from by then.
Exception::Exception(UnicodeString Message) : FMessage(std::move(Message)), FUtf8(UnicodeToUtf8(FMessage)) {}

Exception::Exception(std::string_view Utf8Message)
    : FMessage(Utf8ToUnicode(Utf8Message)), FUtf8(Utf8Message) {}

} // namespace velmora
