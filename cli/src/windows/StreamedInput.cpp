#include "StreamedInput.h"

#include "Cancel.h"
#include "CliError.h"

#include <algorithm>

#include <io.h>
#include <windows.h>

namespace velmora::cli {

void PrepareStreamedRead(int, bool) noexcept {}

std::int64_t ReadStreamed(int Fd, void *Buffer, std::int64_t Count, bool Arriving, int &Error) {
    const HANDLE File = reinterpret_cast<HANDLE>(::_get_osfhandle(Fd));
    const auto Wanted = static_cast<DWORD>(std::min<std::int64_t>(Count, 1 << 30));
    for (;;) {
        if (Arriving)
            WaitUntilReady(Fd, TWaitFor::Reading);
        DWORD Got = 0;
        if (!::ReadFile(File, Buffer, Wanted, &Got, nullptr)) {
            const DWORD Failure = ::GetLastError();
            if (Failure == ERROR_BROKEN_PIPE || Failure == ERROR_HANDLE_EOF)
                return 0; // the writer is done
            if (CancelRequested())
                throw ECancelled(); // Ctrl-C ends a console read
            Error = static_cast<int>(Failure);
            return -1;
        }
        // A console signals its end with Ctrl-Z; a pipe can deliver an empty message.
        if (Got == 0 && Arriving && ::GetFileType(File) == FILE_TYPE_PIPE)
            continue;
        return Got;
    }
}

} // namespace velmora::cli
