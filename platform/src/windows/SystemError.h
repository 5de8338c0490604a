#pragma once
// The system's own text for a Windows error code, as messages quote it.

#include <string>

namespace velmora {

// UTF-8, without the trailing full stop and line break the message table carries.
std::string SystemErrorText(unsigned long Code);

} // namespace velmora
