#include "Cancel.h"

#include "CliError.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <initializer_list>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace velmora::cli {

namespace {

// Lock-free atomics, so that the handler may touch them and a reading thread sees what it set.
std::atomic<bool> CancelFlag{false};
// Written on a cancel and by TArrivalWait::Stop, so that a wait on another thread ends; made once,
// when first needed, and never closed, so the handler never writes to a descriptor reused meanwhile.
std::atomic<int> WakeDescriptor{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void Wake() noexcept {
    const int Wake = WakeDescriptor;
    if (Wake < 0)
        return;
    const std::uint64_t One = 1;
    // Full only after 2^64 - 2 wakes, and then it is awake anyway.
    [[maybe_unused]] const ssize_t Written = ::write(Wake, &One, sizeof One);
}

extern "C" void OnCancelSignal(int) {
    const int Saved = errno;
    CancelFlag = true;
    Wake();
    errno = Saved;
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
    return CancelFlag;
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

bool TArrivalWait::Prepare() noexcept {
    if (WakeDescriptor < 0) {
        const int Made = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (Made < 0)
            return false;
        WakeDescriptor = Made;
    }
    // A wake left from an earlier wait's Stop would end this one's first wait for nothing.
    std::uint64_t Count = 0;
    [[maybe_unused]] const ssize_t Drained = ::read(WakeDescriptor, &Count, sizeof Count);
    return true;
}

bool TArrivalWait::Wait(native::THandle Handle) noexcept {
    for (;;) {
        // Both are set before the wake is written, so a wake is never missed between check and wait.
        if (FStopped || CancelFlag)
            return false;
        pollfd Waits[2] = {{static_cast<int>(Handle), POLLIN, 0}, {WakeDescriptor, POLLIN, 0}};
        const int Ready = ::poll(Waits, 2, -1);
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready < 0 || Waits[0].revents != 0)
            return true;
    }
}

void TArrivalWait::Stop() noexcept {
    FStopped = true;
    Wake();
}

} // namespace velmora::cli
