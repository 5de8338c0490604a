#include "StreamedInput.h"

#include "Cancel.h"
#include "CliError.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velmora::cli {

void PrepareStreamedRead(int Fd, bool Arriving) noexcept {
    // A larger pipe moves more per call; where it can't be had the default serves.
    if (Arriving)
        ::fcntl(Fd, F_SETPIPE_SZ, 1 << 20);
}

std::int64_t ReadStreamed(int Fd, void *Buffer, std::int64_t Count, bool Arriving, int &Error) {
    const auto Wanted = static_cast<std::size_t>(std::min<std::int64_t>(Count, 1 << 30));
    for (;;) {
        // Bytes already there are read at once. Otherwise the wait, which a cancel signal ends, comes
        // first: a read that blocked would outlast one that arrived just before it, and standard input
        // may have been left non-blocking by whoever shares it.
        int Waiting = 0;
        if (Arriving && (::ioctl(Fd, FIONREAD, &Waiting) != 0 || Waiting == 0))
            WaitUntilReady(Fd, TWaitFor::Reading);
        const ssize_t Got = ::read(Fd, Buffer, Wanted);
        if (Got >= 0)
            return Got;
        if (errno == EINTR || errno == EAGAIN) {
            if (CancelRequested())
                throw ECancelled();
            continue;
        }
        Error = errno;
        return -1;
    }
}

} // namespace velmora::cli
