#include "Console.h"

#include <cerrno>
#include <cstdio>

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
        if (Put <= 0)
            return;
        P += Put;
        Left -= static_cast<std::size_t>(Put);
    }
}

int FlushStdout() noexcept {
    return std::fflush(stdout) == 0 ? 0 : errno;
}

} // namespace velmora::cli
