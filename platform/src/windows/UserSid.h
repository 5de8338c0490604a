#pragma once
// The account the process runs as, for access lists that name it.

#include <string>

namespace velmora {

// The user's SID in its string form ("S-1-5-21-..."); empty when the token can't be read.
std::wstring UserSidString();

} // namespace velmora
