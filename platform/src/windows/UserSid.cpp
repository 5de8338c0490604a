#include "UserSid.h"

#include "platform/NativeFile.h"

#include <windows.h>

#include <sddl.h>

namespace velmora {

std::wstring UserSidString() {
    HANDLE Opened = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &Opened))
        return {};
    const native::TFileHandle Token(reinterpret_cast<native::THandle>(Opened));
    // A TOKEN_USER with the longest SID there is fits.
    alignas(TOKEN_USER) BYTE Buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD Length = 0;
    wchar_t *Sid = nullptr;
    if (!::GetTokenInformation(reinterpret_cast<HANDLE>(Token.Get()), TokenUser, Buffer, sizeof Buffer,
                               &Length) ||
        !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(Buffer)->User.Sid, &Sid))
        return {};
    std::wstring Result(Sid);
    ::LocalFree(Sid);
    return Result;
}

} // namespace velmora
