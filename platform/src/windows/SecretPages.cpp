#include "../SecretPages.h"
#include "UserSid.h"
#include "platform/Secret.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace velmora {

namespace {

// The user's other processes may wait for this one, end it and ask its name and times, and nothing
// else: no reading or writing of its memory (so no dump tool and no ReadProcessMemory either), no
// threads started in it, no handles taken from it. OWNER RIGHTS (S-1-3-4) gets the same, which takes
// away the owner's implicit right to change the list: any process of the user could otherwise write
// the rest back into it. A process with the debug privilege (an elevated administrator) passes by
// any list.
void DenyOtherProcesses() noexcept {
    try {
        const std::wstring User = UserSidString();
        if (User.empty())
            return;
        static_assert((SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION) == 0x00101001);
        const std::wstring Rights = L"0x00101001";
        const std::wstring Descriptor =
            L"D:P(A;;" + Rights + L";;;" + User + L")(A;;" + Rights + L";;;S-1-3-4)";
        PSECURITY_DESCRIPTOR Parsed = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(Descriptor.c_str(), SDDL_REVISION_1,
                                                                    &Parsed, nullptr))
            return;
        BOOL Present = FALSE, Defaulted = FALSE;
        PACL List = nullptr;
        if (::GetSecurityDescriptorDacl(Parsed, &Present, &List, &Defaulted) && Present)
            ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, List, nullptr);
        ::LocalFree(Parsed);
    } catch (...) {
        // Out of memory for a few dozen characters: the list stays as it was.
    }
}

} // namespace

// VirtualLock keeps the pages out of the paging file (within the working set's limit; beyond it only
// the locking is lost). Windows writes no core dumps of its own.
int LockSecretPages(void *Data, std::size_t Count) noexcept {
    if (Count == 0 || ::VirtualLock(Data, Count))
        return 0;
    return static_cast<int>(::GetLastError());
}

void UnlockSecretPages(void *Data, std::size_t Count) noexcept {
    if (Count != 0)
        ::VirtualUnlock(Data, Count);
}

// A crash shows no dialog and hands nothing to error reporting, which could keep a dump of memory;
// and the user's other processes can't open this one for a dump or a read of its memory.
void ForbidProcessDumps() noexcept {
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    DenyOtherProcesses();
}

} // namespace velmora
