#include "ScratchFile.h"

#include "CliError.h"

#include "platform/SaveFile.h"
#include "platform/UnicodeString.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace velmora::cli {

std::string TemporaryFolder() {
    wchar_t Path[MAX_PATH + 1];
    DWORD Length = ::GetTempPathW(MAX_PATH + 1, Path);
    while (Length > 1 && (Path[Length - 1] == L'\\' || Path[Length - 1] == L'/'))
        --Length;
    return Length == 0 ? std::string(".") : UnicodeToUtf8(std::u16string(Path, Path + Length));
}

int OpenScratchFile(const std::string &Purpose) {
    const std::string Folder = TemporaryFolder();
    // A result that is never published: marked for deletion, it goes with the last handle, which the
    // descriptor returned holds.
    TSaveFile Scratch(Folder + "\\scratch");
    int Error = Scratch.OpenFolder();
    if (Error == 0)
        Error = Scratch.Create(true);
    native::TFileHandle Handle(Error == 0 ? Scratch.Duplicate(Error) : native::NoHandle);
    if (Error == 0) {
        // The descriptor owns the handle from here on.
        const int Fd = ::_open_osfhandle(Handle.Get(), _O_BINARY);
        if (Fd >= 0) {
            Handle.Release();
            return Fd;
        }
        Error = ERROR_TOO_MANY_OPEN_FILES;
    }
    throw ECliError(
        ExitFileError,
        WithSystemError("Cannot create a temporary file in \"" + Folder + "\" for " + Purpose, Error));
}

} // namespace velmora::cli
