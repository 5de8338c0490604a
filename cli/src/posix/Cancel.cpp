#include "Cancel.h"

#include "CliError.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <poll.h>
#include <pthread.h>

namespace velmora::cli {

namespace {

volatile std::sig_atomic_t CancelFlag = 0;

extern "C" void OnCancelSignal(int) {
    CancelFlag = 1;
}

void Catch(int Signal) {
    struct sigaction Action {};
    Action.sa_handler = OnCancelSignal;
    sigemptyset(&Action.sa_mask);
    // No SA_RESTART: a blocking call a signal lands in ends with EINTR, so no wait outlives a cancel.
    // Every read and write here retries EINTR itself and looks at the flag.
    Action.sa_flags = 0;
    ::sigaction(Signal, &Action, nullptr);
}

sigset_t CancelSignals() {
    sigset_t Set;
    sigemptyset(&Set);
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&Set, Signal);
    return Set;
}

} // namespace

void InstallCancelHandlers() {
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction Previous {};
        ::sigaction(Signal, nullptr, &Previous);
        // A signal the caller chose to ignore (nohup, a background job of a script) stays ignored.
        if (Signal != SIGTERM && Previous.sa_handler == SIG_IGN)
            continue;
        Catch(Signal);
    }
    // A reader that went away or a file size limit then fails the write with EPIPE or EFBIG.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void CancelOnQuitToo() {
    struct sigaction Previous {};
    ::sigaction(SIGQUIT, nullptr, &Previous);
    if (Previous.sa_handler != SIG_IGN)
        Catch(SIGQUIT);
}

bool CancelRequested() noexcept {
    return CancelFlag != 0;
}

void WaitUntilReadable(native::THandle Handle) {
    // The signals are held back from the flag's check until the wait itself, which takes the old mask
    // atomically: a signal that lands in between is delivered inside ppoll and ends it.
    const sigset_t Block = CancelSignals();
    sigset_t Old;
    ::pthread_sigmask(SIG_BLOCK, &Block, &Old);
    int Error = 0;
    for (;;) {
        if (CancelRequested())
            break;
        pollfd Wait{static_cast<int>(Handle), POLLIN, 0};
        const int Ready = ::ppoll(&Wait, 1, nullptr, &Old);
        if (Ready > 0)
            break;
        if (Ready < 0 && errno != EINTR) {
            Error = errno;
            break;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &Old, nullptr);
    if (CancelRequested())
        throw ECancelled();
    if (Error != 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot wait for input", Error));
}

} // namespace velmora::cli
