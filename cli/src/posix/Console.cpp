/*
 * Terminal checks, raw writes to standard error and private copies of the standard streams, with
 * failures given as errno values or dropped.
 */
#include "Console.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::cli {

bool StderrIsTerminal() noexcept {
    return ::isatty(STDERR_FILENO) == 1;
}

void WriteStderr(std::string_view Text) noexcept {
    const char *P = Text.data();
    std::size_t Left = Text.size();
    while (Left > 0) {
        const ssize_t Put = ::write(STDERR_FILENO, P, Left);
        if (Put < 0 && errno == EINTR)
            continue;
        // Gives up silently, as there is nowhere left to report it.
        if (Put <= 0)
            return;
        // A write may take only part of the text; the loop sends the rest.
        P += Put;
        Left -= static_cast<std::size_t>(Put);
    }
}

int FlushStdout() noexcept {
    return std::fflush(stdout) == 0 ? 0 : errno;
}

int DuplicateStandardStream(TStandardStream Which, native::TFileHandle &Copy) noexcept {
    const int Number = Which == TStandardStream::Input ? STDIN_FILENO : STDOUT_FILENO;
    // Starting at 3 keeps the copy off descriptors 0 to 2 even if one of them is closed.
    const int Fd = ::fcntl(Number, F_DUPFD_CLOEXEC, 3);
    // EINVAL: no descriptor from 3 on fits under the limit, which is too many open files to a user.
    if (Fd < 0)
        return errno == EINVAL ? EMFILE : errno;
    Copy = native::TFileHandle(Fd);
    return 0;
}

bool IsTerminal(native::THandle Handle) noexcept {
    return ::isatty(static_cast<int>(Handle)) == 1;
}

bool MayRetry(int Error) noexcept {
    return Error == EINTR || Error == EAGAIN;
}

} // namespace velmora::cli
