#include "Cancel.h"

#include <csignal>
#include <initializer_list>

#include <pthread.h>

namespace velmora::cli {

namespace {

volatile std::sig_atomic_t CancelFlag = 0;

extern "C" void OnCancelSignal(int) {
    CancelFlag = 1;
}

} // namespace

void InstallCancelHandlers() {
    struct sigaction Action {};
    Action.sa_handler = OnCancelSignal;
    sigemptyset(&Action.sa_mask);
    // Restarting keeps file I/O from failing half-way; waits that must end early use poll, which a
    // signal always interrupts.
    Action.sa_flags = SA_RESTART;
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction Previous {};
        ::sigaction(Signal, nullptr, &Previous);
        // A signal the caller chose to ignore (nohup, a background job of a script) stays ignored.
        if (Signal != SIGTERM && Previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(Signal, &Action, nullptr);
    }
}

bool CancelRequested() noexcept {
    return CancelFlag != 0;
}

std::thread StartThreadWithoutSignals(std::function<void()> Body) {
    sigset_t All, Previous;
    sigfillset(&All);
    ::pthread_sigmask(SIG_SETMASK, &All, &Previous);
    std::thread Thread;
    try {
        Thread = std::thread(std::move(Body));
    } catch (...) {
        ::pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
        throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
    return Thread;
}

} // namespace velmora::cli
